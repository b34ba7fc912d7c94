# End-to-end helpers: the real program under a private Xvfb, driven through the X server with
# scripts/lib/xdrive.sh, whose functions (xd_start_xvfb, xd_click "$WINDOW" NAME, xd_key,
# xd_wait_exit...) the tests call by their own names; under set -e a failing one fails the
# test, saying why. Sourced by the e2e tests; needs CAPTURAR_BUILD_DIR (set by CTest).
set -euo pipefail

PROGRAM=${CAPTURAR_BUILD_DIR:?}/capturar-imagem
LIBRARIES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
. "$LIBRARIES/xdrive.sh"
XD_PATCH_COLOUR=$CAPTURAR_BUILD_DIR/tests/patch_colour
SCRATCH=$(mktemp -d)
# CTest's code for a test that cannot run here.
SKIP=77
WORKDIR=
WINDOW=

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit "$SKIP"; }

# cleanup_hooks: what the tests' extra libraries add to the EXIT trap, run first.
cleanup_hooks=()

cleanup() {
  local hook
  for hook in "${cleanup_hooks[@]}"; do "$hook"; done
  xd_stop_program
  xd_stop_xvfb
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# start_program [DIR [SECONDS]]: runs the program in DIR (default: a fresh folder) and waits
# (30 s by default) for its window.
start_program() {
  WORKDIR=${1:-$SCRATCH/work}
  XD_WINDOW_SECONDS=${2:-30} xd_start_program "$WORKDIR" "$PROGRAM" ||
    fail "no window within ${2:-30} s"
  WINDOW=$XD_WINDOW
}

# wait_file PATH [SECONDS]: waits for a non-empty file.
wait_file() {
  wait_for "${2:-10}" test -s "$1" || fail "$1 did not appear"
}

# jpeg_size PATH: prints "WIDTH HEIGHT" of the JPEG as djpeg decodes it.
jpeg_size() {
  djpeg -pnm -outfile "$SCRATCH/decoded.ppm" "$1" || fail "$1 is not a JPEG file"
  sed -n 2p "$SCRATCH/decoded.ppm"
}

# jpeg_colour PATH: prints "R G B", the mean of a 16 x 16 patch in the middle of the JPEG.
jpeg_colour() {
  decoded_colour "$(jpeg_size "$1")"
}

# decoded_colour "WIDTH HEIGHT": jpeg_colour of the JPEG that jpeg_size decoded last (of that
# size), without decoding it again.
decoded_colour() {
  local width=${1% *} height=${1#* }
  xd_patch_colour "$SCRATCH/decoded.ppm" $((width / 2 - 8)) $((height / 2 - 8)) 16
}

# close_request: the window's close button, as a window manager passes it on (none runs here).
close_request() {
  "$CAPTURAR_BUILD_DIR/tests/send_close_request" "$WINDOW"
}
