#!/usr/bin/env bash
# The webcam leaves the bus during the preview: the program says so once, the snapshot after
# it is the last picture shown (uvcvideo hands out one last buffer, flagged as an error and
# empty, before it answers "no device"), the gone webcam's item is refused with a message, and
# Alt+C still ends it.
export USB_WEBCAMS="1080p,colour=0:255:0,unplug=90"
. "$(dirname "$0")/lib.sh"

start_xvfb
start_program
wait_colour video "$GREEN" 15
close_message_box 20 || fail "the unplug was not reported"
[ "$(video_nodes)" = 0 ] || fail "uvcvideo kept its nodes after the unplug"
no_message_box 2
snapshot_is "1920 1080" "$GREEN"
no_message_box 1

gone_item_refused_then_kept
echo "PASS: the unplug was reported once, the last picture made the snapshot, the gone item was refused"
