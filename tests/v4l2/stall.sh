#!/usr/bin/env bash
# A webcam that stops sending (no error, no frame): the program reports it once, and Esc ends
# the program at once even so.
export EMULATED_WEBCAMS="720p,colour=255:0:0,stall=30"
. "$(dirname "$0")/lib.sh"

xd_start_xvfb
start_program
wait_colour video "$RED"
close_message_box 15 || fail "the stalled webcam was not reported"
no_message_box 2
xd_key Escape
# At once for the user: the window goes within 2 s; the process may take longer to end where
# the sanitizers check its memory at exit.
wait_for 2 eval '! xd_window_shown "$XD_TITLE"' || fail "the window stayed 2 s after Esc"
xd_wait_exit 10
echo "PASS: the stall was reported once, and Esc ended the program at once"
