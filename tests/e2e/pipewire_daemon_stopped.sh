#!/usr/bin/env bash
# The PipeWire daemon itself stopped (SIGSTOP, as a hung or overloaded daemon behaves), before
# the program starts or during a camera choice (the argument: before, choice): the window is up
# within 2 s, a choice answers at once (a daemon that does not answer tells no camera gone, so
# the camera is taken, and its black picture is reported by the first-frame watch, 10 s after
# the choice), and Esc ends the program within 1 s with code 0, removing the snapshot file.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pipewire_lib.sh"
WHEN=${1:?before or choice}
declare -A MOMENT=([before]="before the start" [choice]="during a camera choice")

start_pipewire
publish Camera-A "$GREEN"
publish Camera-B "$BLUE"
only_our_cameras
xd_start_xvfb || fail "no Xvfb"
mkdir -p "$SCRATCH/work"
echo "left by an earlier run" >"$SCRATCH/work/ImagemCapturada.jpg"

case $WHEN in
  before)
    kill -STOP "$PW_DAEMON_PID"
    start_program "$SCRATCH/work" 2
    ;;
  choice)
    start_program "$SCRATCH/work" 2
    xd_choose "$WINDOW" 1 || fail "could not choose the first camera"
    wait_for 10 shows video "$GREEN" "$BLUE" || fail "the first camera showed $(xd_colour "$WINDOW" video)"
    kill -STOP "$PW_DAEMON_PID"
    xd_choose "$WINDOW" 2 || fail "the menu did not answer while the daemon was stopped"
    chosen=$SECONDS
    # The check runs each second: up to a second late, and a sanitized run on a loaded machine
    # was seen to add over 5 s to that.
    ! close_message_box 8 || fail "a camera not known to be gone was refused, or reported after $((SECONDS - chosen)) s"
    close_message_box 12 || fail "the camera that sends nothing was not reported within $((SECONDS - chosen)) s"
    ;;
  *) fail "'$WHEN' is neither before nor choice" ;;
esac

xd_focus "$WINDOW"
xd_key Escape
xd_wait_exit 1 || fail "Esc did not end the program within 1 s with code 0"
[ ! -e "$SCRATCH/work/ImagemCapturada.jpg" ] || fail "Esc left ImagemCapturada.jpg"
kill -CONT "$PW_DAEMON_PID"
echo "PASS: with the PipeWire daemon stopped ${MOMENT[$WHEN]}, the window was up within 2 s and Esc ended the program within 1 s with code 0"
