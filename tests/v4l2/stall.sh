#!/usr/bin/env bash
# A webcam that stops sending (no error, no frame): the program reports it once, and Esc ends
# the program at once even so.
export EMULATED_WEBCAMS="720p,colour=255:0:0,stall=30"
. "$(dirname "$0")/lib.sh"

start_xvfb
start_program
wait_colour video "$RED"
close_message_box 15 || fail "the stalled webcam was not reported"
no_message_box 2
press Escape
wait_exit 2
echo "PASS: the stall was reported once, and Esc ended the program at once"
