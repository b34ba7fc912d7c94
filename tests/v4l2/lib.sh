# End-to-end helpers for the real program on emulated USB webcams (see Webcams.h): a test sets
# EMULATED_WEBCAMS, then sources this file, which runs the test again inside with-webcams (it
# skips with code 77 where that cannot run). No test camera is in reach, and no device
# provider but V4L2's, so the machine's own cameras stay out.
V4L2_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${V4L2_TEST_INSIDE:-}" != 1 ]; then
  export V4L2_TEST_INSIDE=1
  exec "$V4L2_TESTS/with-webcams" "${CAPTURAR_BUILD_DIR:?}" bash "$0" "$@"
fi
. "$V4L2_TESTS/../e2e/lib.sh"

unset GST_PLUGIN_PATH TESTCAMERAS
export GST_REGISTRY=$CAPTURAR_BUILD_DIR/tests/v4l2/gst-registry.bin
export GST_PLUGIN_FEATURE_RANK=pipewiredeviceprovider:NONE,libcameraprovider:NONE

RED="255 0 0"
GREEN="0 255 0"
BLUE="0 0 255"
BLACK="0 0 0"

wait_colour() { xd_wait_colour "$WINDOW" "$@" || fail "$1 did not show $2"; }

# close_message_box [SECONDS]: waits (2 s by default) for the program's message box, says its
# title, closes it with Return and gives the window the focus back; fails (status 1) if none came.
close_message_box() {
  local box
  wait_for "${1:-2}" xd_message_box_shown || return 1
  box=$(xd_message_box) || return 1
  xd_focus "$box"
  xd_key Return
  wait_for 5 xd_message_box_gone || fail "the message box did not close on Return"
  xd_focus "$WINDOW"
}

# no_message_box SECONDS: fails if a message box shows within that time.
no_message_box() {
  ! wait_for "$1" xd_message_box_shown || fail "a message box came up"
}

# snapshot_is "W H" "R G B": "Capturar Imagem", then the JPEG's size and middle colour.
snapshot_is() {
  local jpeg=$WORKDIR/ImagemCapturada.jpg size colour
  rm -f "$jpeg"
  xd_click "$WINDOW" snapshot
  wait_file "$jpeg"
  size=$(jpeg_size "$jpeg")
  [ "$size" = "$1" ] || fail "the snapshot is $size, not $1"
  colour=$(jpeg_colour "$jpeg")
  xd_colour_near "$colour" "$2" || fail "the snapshot shows $colour, not $2"
}
