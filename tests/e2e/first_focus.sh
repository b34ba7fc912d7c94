#!/usr/bin/env bash
# The window opens with the keyboard focus on "Confirmar", the first of the tab order: Space or
# Enter right away confirms, keeping the JPEG an earlier run left. Enter and the keypad's Enter
# press whichever button Tab has reached: "Capturar Imagem" takes a snapshot, "Confirmar" ends.
. "$(dirname "$0")/lib.sh"
GREEN="0 255 0"
export TESTCAMERAS='camera, name="Câmera", modes=(GstCaps)[video/x-raw, width=320, height=240], pattern=solid-color, color=0xff00ff00'

xd_start_xvfb
for key in space Return KP_Enter; do
  mkdir -p "$SCRATCH/$key"
  echo "left by an earlier run" >"$SCRATCH/$key/ImagemCapturada.jpg"
  start_program "$SCRATCH/$key"
  xd_key "$key"
  xd_wait_exit || fail "$key at once did not confirm"
  [ "$(cat "$WORKDIR/ImagemCapturada.jpg")" = "left by an earlier run" ] ||
    fail "$key at once did not keep ImagemCapturada.jpg as Confirmar does"
done

start_program "$SCRATCH/work"
xd_wait_colour "$WINDOW" video "$GREEN" || fail "the video area did not show the camera"
# "Confirmar" -> "Cancelar" -> "Capturar Imagem"
xd_key Tab Tab Return
wait_file "$WORKDIR/ImagemCapturada.jpg"
xd_colour_near "$(jpeg_colour "$WORKDIR/ImagemCapturada.jpg")" "$GREEN" || fail "the JPEG is not the camera's colour"
xd_key Tab KP_Enter
xd_wait_exit || fail "keypad Enter on Confirmar did not end the program"
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Confirmar did not keep ImagemCapturada.jpg"
echo "PASS: Space or Enter at once confirmed; Enter pressed \"Capturar Imagem\", keypad Enter \"Confirmar\""
