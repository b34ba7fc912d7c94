#!/usr/bin/env bash
# vivid in a PipeWire session as a desktop runs it (WirePlumber's V4L2 monitor, idle nodes
# suspended), with V4L2's own plugin out of reach: the only camera is PipeWire's entry of a
# real device. It starts by itself, previews, snapshots, and Alt+C ends the program cleanly.
. "$(dirname "$0")/lib.sh"

vivid_webcam
vivid_picture 7
desktop_pipewire video4linux2
start_xvfb
start_program "$SCRATCH/work" 60
wait_colour video "$RED" 30
menu_items_are 1
no_message_box 1
snapshot_is "640 480" "$RED"
xd_key alt+c
xd_wait_exit 30
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
echo "PASS: PipeWire's entry of vivid started by itself, previewed, snapshotted at 640x480, and the program ended with code 0"
