#!/usr/bin/env bash
# MJPEG as webcams send it, with quirks, through uvcvideo: the picture shows and the snapshot
# has it, with no message to the user.
#   mjpeg_quirks.sh QUIRKS    (nohuffman, truncated=N, or both: see uvc-webcam.cpp)
export USB_WEBCAMS="720p,colour=255:0:0,$1"
. "$(dirname "$0")/lib.sh"

start_xvfb
start_program
wait_colour video "$RED" 15
no_message_box 2
snapshot_is "1280 720" "$RED"
no_message_box 1
xd_key alt+c
xd_wait_exit
echo "PASS: MJPEG frames with '$1' through uvcvideo were shown without a message"
