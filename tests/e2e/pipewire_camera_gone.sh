#!/usr/bin/env bash
# The camera goes away during the preview (its publisher ends), then "Capturar Imagem": the
# program says so once in a message box and does not crash, the snapshot is the last frame the
# camera sent, and Alt+C ends the program with code 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pipewire_lib.sh"

start_pipewire
publish Camera-gone "$GREEN"
camera=$PW_PID
only_our_cameras
xd_start_xvfb
start_program
wait_colour video "$GREEN"

unpublish "$camera" Camera-gone
close_message_box 10 || fail "the lost camera was not reported"
xd_click "$WINDOW" snapshot
! close_message_box 2 || fail "the lost camera was reported twice, or the snapshot failed"
kill -0 "$XD_APP_PID" 2>/dev/null || fail "the program ended after the snapshot click"
wait_file "$WORKDIR/ImagemCapturada.jpg"
jpeg_shows "$WORKDIR/ImagemCapturada.jpg" "$GREEN"

xd_focus "$WINDOW"
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
echo "PASS: after the camera went away the snapshot kept its last frame, and Alt+C ended the program with code 0"
