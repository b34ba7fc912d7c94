#!/usr/bin/env bash
# The only webcam starts by itself in the best mode of its table, and the snapshot is that
# mode's size and the camera's colour; Alt+C keeps it.
#   best_mode.sh MODEL-AND-OPTIONS "WIDTH HEIGHT"
export EMULATED_WEBCAMS="$1,colour=255:0:0"
. "$(dirname "$0")/lib.sh"

xd_start_xvfb
start_program
wait_colour video "$RED"
snapshot_is "$2" "$RED"
wait_colour picture "$RED"
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
echo "PASS: webcam $1 started by itself at $2, and its snapshot showed it"
