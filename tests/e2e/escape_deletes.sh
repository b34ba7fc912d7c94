#!/usr/bin/env bash
# Esc through the X server ends the program with code 0 and removes the snapshot file.
. "$(dirname "$0")/lib.sh"
export TESTCAMERAS=""

xd_start_xvfb
mkdir -p "$SCRATCH/work"
echo "left by an earlier run" >"$SCRATCH/work/ImagemCapturada.jpg"
start_program "$SCRATCH/work"
xd_key Escape
xd_wait_exit
[ ! -e "$SCRATCH/work/ImagemCapturada.jpg" ] || fail "ImagemCapturada.jpg is still there"
echo "PASS: Esc removed the file and the exit code was 0"
