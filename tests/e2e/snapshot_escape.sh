#!/usr/bin/env bash
# A click on "Capturar Imagem", then Esc: the snapshot's JPEG is removed and the exit code is 0.
. "$(dirname "$0")/lib.sh"
export TESTCAMERAS='camera, name="Câmera", modes=(GstCaps)[video/x-raw, format=NV12, width=1280, height=720], pattern=smpte'

xd_start_xvfb
start_program "$SCRATCH/work"
xd_click "$WINDOW" snapshot
wait_file "$WORKDIR/ImagemCapturada.jpg"
xd_key Escape
xd_wait_exit
[ ! -e "$WORKDIR/ImagemCapturada.jpg" ] || fail "ImagemCapturada.jpg is still there"
[ ! -e "$WORKDIR/ImagemCapturada.bmp" ] || fail "ImagemCapturada.bmp survived"
echo "PASS: Esc removed the snapshot, exit code 0"
