#!/usr/bin/env bash
# A webcam whose first frame comes late: a snapshot before it is black, of the mode's size, with
# no message; the picture then comes.
export USB_WEBCAMS="1080p,colour=0:0:255,slow=6000"
. "$(dirname "$0")/lib.sh"

start_xvfb
start_program
snapshot_is "1920 1080" "$BLACK"
wait_colour video "$BLUE" 20
no_message_box 1
snapshot_is "1920 1080" "$BLUE"
xd_key alt+c
xd_wait_exit
echo "PASS: before the slow first frame the snapshot was black at 1920x1080, then the picture came"
