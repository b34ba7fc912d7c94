#!/usr/bin/env bash
# The buttons by mouse: "Capturar Imagem" shows the camera's colour in the picture area and in
# the JPEG; then "&Confirmar" keeps the file, "Cancelar" removes it; both end with code 0.
. "$(dirname "$0")/lib.sh"
YELLOW="255 255 0"
export TESTCAMERAS='camera, name="Câmera", modes=(GstCaps)[video/x-raw, width=320, height=240], pattern=solid-color, color=0xffffff00'

# snapshot_then BUTTON: a snapshot of the yellow camera, then a click on BUTTON.
snapshot_then() {
  start_program "$SCRATCH/$1"
  xd_wait_colour "$WINDOW" video "$YELLOW" || fail "the video area did not show the camera"
  xd_click "$WINDOW" snapshot
  wait_file "$WORKDIR/ImagemCapturada.jpg"
  xd_wait_colour "$WINDOW" picture "$YELLOW" || fail "the picture area did not show the snapshot"
  xd_colour_near "$(jpeg_colour "$WORKDIR/ImagemCapturada.jpg")" "$YELLOW" || fail "the JPEG is not the camera's colour"
  xd_click "$WINDOW" "$1"
  xd_wait_exit
}

xd_start_xvfb
snapshot_then confirm
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Confirmar did not keep ImagemCapturada.jpg"
snapshot_then cancel
[ ! -e "$WORKDIR/ImagemCapturada.jpg" ] || fail "Cancelar left ImagemCapturada.jpg"
echo "PASS: the snapshot showed the camera's colour; Confirmar kept it, Cancelar removed it"
