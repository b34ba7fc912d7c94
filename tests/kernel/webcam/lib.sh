# End-to-end helpers for the real program on the real uvcvideo, bound to the tests' own USB
# webcam (uvc-webcam.cpp) on dummy_hcd in a guest of Debian's kernel: a test sets USB_WEBCAMS
# (the gadget's description), then sources this file. Outside a guest it runs the test again in
# one (tests/kernel/guest/run, which skips with code 77 where no guest can run); inside, the
# webcam is plugged in before the test and pulled out after it, so that several tests can run
# one after another in one guest (tests/kernel/in-one-guest). No test camera is in
# reach, and no device provider but V4L2's.
KERNEL_WEBCAM_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${KERNEL_GUEST_INSIDE:-}" != 1 ]; then
  exec "$KERNEL_WEBCAM_TESTS/../in-one-guest" "webcam/$(basename "$0")" "$@"
fi
. "$KERNEL_WEBCAM_TESTS/../lib.sh"

GADGET=$CAPTURAR_BUILD_DIR/tests/kernel/uvc-webcam
SECOND_CPU=/sys/devices/system/cpu/cpu1/online
[ -w "$SECOND_CPU" ] || fail "the guest has no second CPU to take off line"

# on_first_cpu COMMAND...: a program that sets the webcam's format runs on the first CPU, as
# the webcam's ep0 does (see answerFirst() in Gadget.cpp); the program under test is one.
on_first_cpu() { taskset -c 0 "$@"; }
printf '#!/bin/sh\nexec taskset -c 0 %q "$@"\n' "$PROGRAM" >"$SCRATCH/program-on-first-cpu"
chmod +x "$SCRATCH/program-on-first-cpu"
PROGRAM=$SCRATCH/program-on-first-cpu
GADGET_LOG=$SCRATCH/uvc-webcam.log
GADGET_PID=

# video_nodes: how many video nodes there are (a builtin's count: under emulation each program
# started costs a fraction of a second).
video_nodes() {
  local nodes=(/sys/class/video4linux/*)
  [ -e "${nodes[0]}" ] && echo ${#nodes[@]} || echo 0
}

# plug_webcams: the device of USB_WEBCAMS on the bus, uvcvideo bound to each of its cameras
# (two nodes each: the picture's and its metadata's), and udev done with them.
plug_webcams() {
  local separators=${USB_WEBCAMS//[^;]/} cameras
  cameras=$((${#separators} + 1))
  [ "$(video_nodes)" = 0 ] || fail "video nodes before the webcam was plugged in: $(ls /sys/class/video4linux)"
  modprobe dummy_hcd && modprobe gadgetfs || fail "cannot load dummy_hcd and gadgetfs"
  if ! mountpoint -q /dev/gadget; then
    mkdir -p /dev/gadget && mount -t gadgetfs gadgetfs /dev/gadget || fail "cannot mount gadgetfs"
  fi
  # uvcvideo probes the webcam from a kernel worker, which no affinity keeps on the first CPU:
  # the other one is off while it does (see answerFirst() in Gadget.cpp).
  echo 0 >"$SECOND_CPU"
  "$GADGET" "$USB_WEBCAMS" 2>"$GADGET_LOG" &
  GADGET_PID=$!
  wait_for 30 eval '[ "$(video_nodes)" -ge $((2 * cameras)) ]' ||
    fail "uvcvideo made $(video_nodes) video nodes of $cameras webcams: $(cat "$GADGET_LOG")"
  udevadm settle --timeout=30
  echo 1 >"$SECOND_CPU"
}

# unplug_webcams: the device off the bus (if still on it), and its nodes gone.
unplug_webcams() {
  [ -n "$GADGET_PID" ] || return 0
  kill "$GADGET_PID" 2>/dev/null || true
  wait "$GADGET_PID" 2>/dev/null || true
  GADGET_PID=
  # What went wrong on the device's side, to read beside a failure.
  grep -v ' streams ' "$GADGET_LOG" >&2 || true
  wait_for 10 eval '[ "$(video_nodes)" = 0 ]' || echo "the webcam's nodes stayed after it was unplugged" >&2
  udevadm settle --timeout=30
}
cleanup_hooks+=(unplug_webcams)

# streamed_mode: what the host last committed, as the webcam says it ("MJPG 1920x1080 at 30/1").
streamed_mode() {
  sed -n 's/^uvc-webcam: .* streams \(.*\) fps$/\1/p' "$GADGET_LOG" | tail -n 1
}

plug_webcams
