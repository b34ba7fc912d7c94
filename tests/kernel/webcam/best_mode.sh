#!/usr/bin/env bash
# The only webcam starts by itself in the best mode of its table (MJPEG 1920x1080 at 30, not
# YUYV at 5), its picture shows, and the snapshot is that mode's size and the camera's colour.
#   best_mode.sh CAMERA "WIDTH HEIGHT" MODE    (MODE as the webcam says it: "MJPG 1920x1080 at 30/1")
export USB_WEBCAMS="$1"
. "$(dirname "$0")/lib.sh"

start_xvfb
start_program
wait_colour video "$RED"
[ "$(streamed_mode)" = "$3" ] || fail "the webcam streams $(streamed_mode), not $3"
snapshot_is "$2" "$RED"
wait_colour picture "$RED"
no_message_box 1
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
echo "PASS: the USB webcam started by itself in $3, and its snapshot was $2"
