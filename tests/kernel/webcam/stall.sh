#!/usr/bin/env bash
# A webcam that stops sending, still on the bus: the program reports it once, and Esc ends the
# program at once even so.
export USB_WEBCAMS="720p,colour=255:0:0,stall=30"
. "$(dirname "$0")/lib.sh"

start_xvfb
start_program
wait_colour video "$RED" 15
close_message_box 20 || fail "the stalled webcam was not reported"
no_message_box 2
xd_key Escape
wait_for 3 eval '! xd_window_shown "$XD_TITLE"' || fail "the window stayed 3 s after Esc"
xd_wait_exit 10
echo "PASS: the stall was reported once, and Esc ended the program at once"
