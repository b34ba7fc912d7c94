# The window's checks of a webcam, shared by the tests on emulated webcams (tests/v4l2) and on
# the real driver (tests/kernel/webcam): its picture, its snapshot, its message boxes. Sourced
# after tests/e2e/lib.sh; they look at WINDOW, the program's window.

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
  colour=$(decoded_colour "$size")
  xd_colour_near "$colour" "$2" || fail "the snapshot shows $colour, not $2"
}

# gone_item_refused_then_kept: the unplugged webcam's menu item (the first) chosen again is
# refused with one message box and the program goes on; Alt+C then ends it keeping the photo.
gone_item_refused_then_kept() {
  xd_choose "$WINDOW" 1
  close_message_box 5 || fail "choosing the gone webcam was not refused with a message"
  no_message_box 1
  kill -0 "$XD_APP_PID" 2>/dev/null || fail "the program ended after the gone webcam was chosen"

  xd_key alt+c
  xd_wait_exit
  [ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
}
