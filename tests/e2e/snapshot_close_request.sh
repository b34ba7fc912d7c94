#!/usr/bin/env bash
# Two snapshots, then the window's close request: the last JPEG stays and the exit code is 0.
. "$(dirname "$0")/lib.sh"
export TESTCAMERAS='camera, name="Câmera", modes=(GstCaps)[image/jpeg, width=320, height=240], pattern=smpte'

xd_start_xvfb
start_program "$SCRATCH/work"
xd_click "$WINDOW" snapshot
wait_file "$WORKDIR/ImagemCapturada.jpg"
# Another click writes the file anew.
rm "$WORKDIR/ImagemCapturada.jpg"
xd_click "$WINDOW" snapshot
wait_file "$WORKDIR/ImagemCapturada.jpg"
close_request
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "ImagemCapturada.jpg is not there"
[ "$(jpeg_size "$WORKDIR/ImagemCapturada.jpg")" = "320 240" ] || fail "the JPEG is not 320x240"
echo "PASS: the close request left the snapshot, exit code 0"
