#!/usr/bin/env bash
# The real program killed (SIGKILL) at a random moment while it takes snapshot after snapshot,
# round after round in the same folder: ImagemCapturada.jpg is then always absent (when no
# round had made it yet), the photo of before byte for byte, or a complete JPEG of the frame.
# Never a truncated one. Under strace, every write into a file opened by the photo's own name,
# the moment a kill would cut the photo short, kills the program at once as well.
. "$(dirname "$0")/lib.sh"
# Large frames, so that each snapshot takes a while and kills land inside them.
export TESTCAMERAS='camera, name="Câmera", modes=(GstCaps)[video/x-raw, width=1920, height=1080], pattern=smpte'
ROUNDS=${ROUNDS:-12}
SECONDS_AT_MOST=150
work=$SCRATCH/work
photo=$work/ImagemCapturada.jpg
mkdir -p "$work"

# complete_jpeg PATH: decodes without a warning to the frame's size and ends with its marker.
complete_jpeg() {
  djpeg -pnm -outfile "$SCRATCH/decoded.ppm" "$1" 2>/dev/null || return 1
  [ "$(sed -n 2p "$SCRATCH/decoded.ppm")" = "1920 1080" ] || return 1
  [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = ffd9 ]
}

tracer=()
if command -v strace >/dev/null; then
  writes=write,writev,pwrite64,pwritev,pwritev2
  tracer=(strace -f -qq -o /dev/null -e signal=none -e trace=$writes -P "$photo"
          -e inject=$writes:signal=KILL --)
else
  echo "strace is not installed: the kills come at random moments only" >&2
fi

# program_pid: the program's own process, under strace or not.
program_pid() {
  if [ ${#tracer[@]} -gt 0 ]; then pgrep -P "$XD_APP_PID" | head -n 1; else echo "$XD_APP_PID"; fi
}

xd_start_xvfb
started=$(date +%s)
rounds=0 inside=0 replaced=0
while [ "$rounds" -lt "$ROUNDS" ] && [ $(($(date +%s) - started)) -lt "$SECONDS_AT_MOST" ]; do
  rounds=$((rounds + 1))
  rm -f "$SCRATCH/before.jpg"
  [ ! -e "$photo" ] || cp "$photo" "$SCRATCH/before.jpg"
  XD_WINDOW_SECONDS=30 xd_start_program "$work" "${tracer[@]}" "$PROGRAM" || fail "round $rounds: no window"
  WINDOW=$XD_WINDOW
  pid=$(program_pid)
  wait_for 10 xd_not_black "$WINDOW" video || fail "round $rounds: the video area stayed black"
  xd_click "$WINDOW" snapshot
  # More clicks where the pointer is, queued while the first snapshot runs; the kill comes
  # somewhere in the first half second.
  xdotool click --repeat 8 --delay 60 1 &
  clicker=$!
  sleep "0.$(printf '%03d' $((RANDOM % 500)))"
  kill -KILL "$pid" 2>/dev/null || true # strace may have been first
  wait "$XD_APP_PID" 2>/dev/null || true
  XD_APP_PID=
  wait "$clicker" 2>/dev/null || true

  if [ ! -e "$photo" ]; then
    [ ! -e "$SCRATCH/before.jpg" ] || fail "round $rounds: the earlier photo is gone"
  elif [ -e "$SCRATCH/before.jpg" ] && cmp -s "$photo" "$SCRATCH/before.jpg"; then
    :
  else
    complete_jpeg "$photo" || fail "round $rounds: ImagemCapturada.jpg is cut short ($(stat -c %s "$photo") bytes)"
    replaced=$((replaced + 1))
  fi
  # What a kill inside a snapshot may leave: the bitmap, the JPEG being written.
  leftovers=$(find "$work" -mindepth 1 ! -name ImagemCapturada.jpg | wc -l)
  [ "$leftovers" -eq 0 ] || inside=$((inside + 1))
  find "$work" -mindepth 1 ! -name ImagemCapturada.jpg -delete
done
[ "$rounds" -ge 3 ] || fail "only $rounds rounds in $SECONDS_AT_MOST s"
echo "PASS: $rounds kills, $inside of them inside a snapshot; the photo was always whole ($replaced times a new one)"
