#!/usr/bin/env bash
# A camera whose publisher is stopped (SIGSTOP) before the program starts or during the
# preview (the argument: before, during): the window shows at once and answers, a camera that
# stops sending during the preview is reported once; Esc ends the program within a few seconds
# with code 0 and removes the snapshot file.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pipewire_lib.sh"
WHEN=${1:?before or during}
declare -A MOMENT=([before]="before the start" [during]="during the preview")

start_pipewire
publish Camera-stopped "$GREEN"
camera=$PW_PID
only_our_cameras
xd_start_xvfb
mkdir -p "$SCRATCH/work"
echo "left by an earlier run" >"$SCRATCH/work/ImagemCapturada.jpg"

case $WHEN in
  before)
    kill -STOP "$camera"
    start_program "$SCRATCH/work" 10
    ;;
  during)
    start_program "$SCRATCH/work"
    wait_colour video "$GREEN"
    kill -STOP "$camera"
    close_message_box 10 || fail "the camera that stopped sending was not reported"
    ;;
  *) fail "'$WHEN' is neither before nor during" ;;
esac

xd_focus "$WINDOW"
xd_key Escape
xd_wait_exit 5
[ ! -e "$SCRATCH/work/ImagemCapturada.jpg" ] || fail "Esc left ImagemCapturada.jpg"
kill -CONT "$camera"
echo "PASS: with the publisher stopped ${MOMENT[$WHEN]}, the window answered and Esc ended the program with code 0"
