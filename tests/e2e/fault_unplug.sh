#!/usr/bin/env bash
# A camera unplugged during the preview: the program says so once in a message box, does not
# spin, a snapshot still gives the last frame, and Esc and Alt+C still end it with code 0.
. "$(dirname "$0")/lib.sh"
# The only camera, so it goes live by itself; it fails after half a second of frames.
export TESTCAMERAS='camera, name=Desligada, modes=(GstCaps)[video/x-raw, width=320, height=240], unplug=15'

# cpu_ticks: user and system clock ticks the program has used so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$XD_APP_PID/stat"; }

# after_unplug: waits for the unplug's message box and closes it, checks the program stays near
# idle, takes a snapshot.
after_unplug() {
  wait_for 10 xd_message_box_shown || fail "the unplugged camera was not reported"
  xd_focus "$(xd_message_box)"
  xd_key Return
  wait_for 5 eval '! xd_message_box_shown' || fail "the message box did not close"
  xd_focus "$WINDOW"
  sleep 1
  local before after hz
  hz=$(getconf CLK_TCK)
  before=$(cpu_ticks)
  sleep 2
  after=$(cpu_ticks)
  # Under a tenth of a core over the 2 s: a bound on a spinning loop, not a speed figure.
  echo "CPU in 2 s after the unplug: $((after - before)) ticks of $((2 * hz))" >&2
  [ $((after - before)) -lt $((hz / 5)) ] || fail "$((after - before)) ticks of CPU in 2 s after the unplug"
  xd_click "$WINDOW" snapshot
  wait_file "$WORKDIR/ImagemCapturada.jpg"
  [ "$(jpeg_size "$WORKDIR/ImagemCapturada.jpg")" = "320 240" ] || fail "the snapshot is not 320x240"
}

xd_start_xvfb

start_program "$SCRATCH/escape"
after_unplug
xd_key Escape
xd_wait_exit
[ ! -e "$WORKDIR/ImagemCapturada.jpg" ] || fail "Esc left ImagemCapturada.jpg"

start_program "$SCRATCH/confirm"
after_unplug
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"

echo "PASS: after the unplug the program idled, took a 320x240 snapshot and ended with code 0 on Esc and Alt+C"
