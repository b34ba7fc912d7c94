#!/usr/bin/env bash
# Another program streams from the webcam: uvcvideo lets the program open it and refuses it the
# format (EBUSY). The program says so once, the window stays usable (a snapshot is the black
# picture of the mode chosen), and Esc ends it.
export USB_WEBCAMS="1080p,colour=255:0:0"
. "$(dirname "$0")/lib.sh"

on_first_cpu gst-launch-1.0 -q v4l2src device=/dev/video0 ! image/jpeg,width=640,height=480 ! fakesink &
other=$!
stop_other() { kill "$other" 2>/dev/null || true; wait "$other" 2>/dev/null || true; }
cleanup_hooks=(stop_other "${cleanup_hooks[@]}")
wait_for 20 eval '[ "$(streamed_mode)" = "MJPG 640x480 at 30/1" ]' || fail "the other program did not stream"

start_xvfb
start_program
close_message_box 15 || fail "the busy webcam was not reported"
no_message_box 1
snapshot_is "1920 1080" "$BLACK"
no_message_box 1
xd_key Escape
xd_wait_exit 10
[ ! -e "$WORKDIR/ImagemCapturada.jpg" ] || fail "Esc left ImagemCapturada.jpg"
echo "PASS: the busy webcam was reported once, and the window stayed usable"
