#!/usr/bin/env bash
# The webcam is pulled out during the preview: the program says so once, keeps the last picture
# for a snapshot, refuses the gone webcam's menu item with a message, and Alt+C still ends it.
export EMULATED_WEBCAMS="720p,colour=0:255:0,unplug=60"
. "$(dirname "$0")/lib.sh"

xd_start_xvfb
start_program
wait_colour video "$GREEN"
# 60 frames at 30 fps: the unplug comes about two seconds in.
close_message_box 10 || fail "the unplug was not reported"
[ ! -e /dev/video0 ] || fail "the emulation left /dev/video0 after the unplug"
no_message_box 2
snapshot_is "1280 720" "$GREEN"
no_message_box 1

gone_item_refused_then_kept
echo "PASS: the unplug was reported once, the last picture made the snapshot, the gone item was refused"
