#!/usr/bin/env bash
# A click on "Capturar Imagem", then Alt+C for "&Confirmar": the JPEG of the camera's size stays.
. "$(dirname "$0")/lib.sh"
export TESTCAMERAS='camera, name="Câmera", modes=(GstCaps)[video/x-raw, format=YUY2, width=640, height=480], pattern=smpte'

xd_start_xvfb
start_program "$SCRATCH/work"
xd_click "$WINDOW" snapshot
wait_file "$WORKDIR/ImagemCapturada.jpg"
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "ImagemCapturada.jpg is not there"
[ "$(jpeg_size "$WORKDIR/ImagemCapturada.jpg")" = "640 480" ] || fail "the JPEG is not 640x480"
[ ! -e "$WORKDIR/ImagemCapturada.bmp" ] || fail "ImagemCapturada.bmp survived"
echo "PASS: the snapshot stayed after Confirmar, 640x480, exit code 0"
