#!/usr/bin/env bash
# vivid as a webcam: the only camera starts by itself in the best mode of the driver's own table
# (640x480, the largest size that reaches 15 fps), previews its picture and snapshots it at that
# size; Alt+C keeps the JPEG.
. "$(dirname "$0")/lib.sh"

vivid_webcam
vivid_picture 7
start_xvfb
start_program
wait_colour video "$RED" 30
snapshot_is "640 480" "$RED"
wait_colour picture "$RED"
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
echo "PASS: vivid's webcam started by itself, previewed, and its snapshot was 640x480 of its picture"
