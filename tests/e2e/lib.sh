# End-to-end helpers: the real program under a private Xvfb, driven through the X server.
# Sourced by the e2e tests; needs CAPTURAR_BUILD_DIR (set by CTest).
set -euo pipefail

PROGRAM=${CAPTURAR_BUILD_DIR:?}/capturar-imagem
TITLE="Capturar Imagem da WebCam"
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"
APP_PID=
SCRATCH=$(mktemp -d)

fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  xvfb_stop
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

start_xvfb() { xvfb_start; }

# start_program [dir]: runs the program in dir (default: a fresh folder) and waits for its window.
start_program() {
  WORKDIR=${1:-$SCRATCH/work}
  mkdir -p "$WORKDIR"
  (cd "$WORKDIR" && exec "$PROGRAM") &
  APP_PID=$!
  WINDOW=$(wait_window "$TITLE" 30)
  [ -n "$WINDOW" ] || fail "the window did not appear"
  xdotool windowfocus --sync "$WINDOW"
}

# press KEYS...: keys as a person types them, to the focused window.
press() { xdotool key --clearmodifiers "$@"; }

# click_at X Y: a left click at window coordinates. The pointer first goes one pixel off:
# a synchronous move waits for motion, and there is none when it already is at the spot.
click_at() {
  xdotool mousemove --window "$WINDOW" $(($1 + 1)) $(($2 + 1)) \
    mousemove --window "$WINDOW" --sync "$1" "$2" click 1
}

# wait_exit: waits (at most 30 s) for the program to end, and checks exit code 0.
wait_exit() {
  local status=0 i
  for i in $(seq 300); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq 0 ] || fail "exit code $status, not 0"
}

# The client area is 670 x 309 whatever the style; the menu bar takes the rest of the window.
CLIENT_HEIGHT=309

# menubar_height: the window's height less the client area's.
menubar_height() {
  local height
  height=$(xwininfo -id "$WINDOW" | awk '/^ +Height:/ {print $2}')
  local bar=$((height - CLIENT_HEIGHT))
  [ "$bar" -gt 0 ] && [ "$bar" -lt 80 ] || fail "window height $height: no menu bar above the client area?"
  echo "$bar"
}

# click_snapshot: clicks the middle of "Capturar Imagem" (82,260 137x33 in the box at 6,0).
click_snapshot() {
  click_at $((6 + 82 + 137 / 2)) $(($(menubar_height) + 260 + 33 / 2))
}

# wait_file PATH [SECONDS]: waits for a non-empty file.
wait_file() {
  local i
  for i in $(seq $((${2:-10} * 10))); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 did not appear"
}

# jpeg_size PATH: prints "WIDTH HEIGHT" of the JPEG as djpeg decodes it.
jpeg_size() {
  djpeg -pnm -outfile "$SCRATCH/decoded.ppm" "$1" || fail "$1 is not a JPEG file"
  sed -n 2p "$SCRATCH/decoded.ppm"
}

# close_request: the window's close button, as a window manager passes it on (none runs here).
close_request() {
  "$CAPTURAR_BUILD_DIR/tests/send_close_request" "$WINDOW"
}
