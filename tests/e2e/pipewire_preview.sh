#!/usr/bin/env bash
# One PipeWire camera, raw or MJPEG only (the argument): listed once, so its preview starts by
# itself; "Capturar Imagem" writes a 1280x720 JPEG of its picture, and Alt+C keeps it.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pipewire_lib.sh"
KIND=${1:?raw or jpeg}

start_pipewire
publish "Camera-$KIND" "$RED" "$KIND"
only_our_cameras
xd_start_xvfb
start_program
wait_colour video "$RED"
menu_items_are 1

xd_click "$WINDOW" snapshot
wait_file "$WORKDIR/ImagemCapturada.jpg"
wait_colour picture "$RED"
jpeg_shows "$WORKDIR/ImagemCapturada.jpg" "$RED"
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
[ ! -e "$WORKDIR/ImagemCapturada.bmp" ] || fail "ImagemCapturada.bmp survived"
echo "PASS: the $KIND camera was listed once, previewed, gave a 1280x720 snapshot of its colour, and Alt+C kept it"
