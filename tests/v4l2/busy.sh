#!/usr/bin/env bash
# A webcam another program streams from: opening it works, taking it fails with EBUSY. The
# program says so in a message box, the window stays usable (a snapshot is the black picture
# of the mode chosen), and Esc ends it.
export EMULATED_WEBCAMS="1080p,busy"
. "$(dirname "$0")/lib.sh"

xd_start_xvfb
start_program
close_message_box 10 || fail "the busy webcam was not reported"
no_message_box 1
snapshot_is "1920 1080" "$BLACK"
no_message_box 1
xd_key Escape
xd_wait_exit 5
[ ! -e "$WORKDIR/ImagemCapturada.jpg" ] || fail "Esc left ImagemCapturada.jpg"
echo "PASS: the busy webcam was reported once, and the window stayed usable"
