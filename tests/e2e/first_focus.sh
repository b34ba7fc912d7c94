#!/usr/bin/env bash
# The window opens with the keyboard focus on "Capturar Imagem": Space right away takes a
# snapshot, and Alt+C keeps it.
. "$(dirname "$0")/lib.sh"
GREEN="0 255 0"
export TESTCAMERAS='camera, name="Câmera", modes=(GstCaps)[video/x-raw, width=320, height=240], pattern=solid-color, color=0xff00ff00'

xd_start_xvfb
start_program "$SCRATCH/work"
xd_wait_colour "$WINDOW" video "$GREEN" || fail "the video area did not show the camera"
xd_key space
wait_file "$WORKDIR/ImagemCapturada.jpg"
xd_colour_near "$(jpeg_colour "$WORKDIR/ImagemCapturada.jpg")" "$GREEN" || fail "the JPEG is not the camera's colour"
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Confirmar did not keep ImagemCapturada.jpg"
echo "PASS: Space at once pressed \"Capturar Imagem\""
