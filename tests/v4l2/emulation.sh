#!/usr/bin/env bash
# The emulation as GStreamer's V4L2 provider and v4l2src see it, without the program: webcams
# listed with their uvcvideo identity, one whose open is denied left out, and an unplug that
# fails the stream as a pulled-out webcam does and takes the device away everywhere.
export EMULATED_WEBCAMS="1080p,name=Primeira;720p,name=Segunda,unplug=15;1080p,name=Negada,denied"
. "$(dirname "$0")/lib.sh"

listing=$SCRATCH/listing
gst-device-monitor-1.0 Video/Source >"$listing" 2>&1 || fail "gst-device-monitor-1.0 failed: $(cat "$listing")"
names=$(awk '/^\tname  :/ {sub(/^\tname  : /, ""); print}' "$listing" | sort | paste -sd,)
[ "$names" = "Primeira,Segunda" ] || fail "listed: '$names', not Primeira and Segunda"
for property in "v4l2.device.driver = uvcvideo" "device.path = /dev/video0" "device.path = /dev/video1" \
  "device.bus = usb" "v4l2.device.bus_info = usb-"; do
  grep -qF "$property" "$listing" || fail "no '$property' in the listing"
done
grep -q 'image/jpeg, width=(int)1920, height=(int)1080' "$listing" ||
  grep -q 'image/jpeg, width=1920, height=1080' "$listing" || fail "no MJPEG 1920x1080 in the listing"

# More buffers on demand (CREATE_BUFS), as uvcvideo gives them: with 20 frames held downstream
# v4l2src maps buffers beyond the 4 it asked for first, rather than copying frames.
output=$SCRATCH/buffers
GST_DEBUG=v4l2allocator:6 GST_DEBUG_NO_COLOR=1 timeout 20 gst-launch-1.0 v4l2src device=/dev/video0 num-buffers=40 ! \
  videoconvert ! queue max-size-buffers=30 min-threshold-buffers=20 ! fakesink >"$output" 2>&1 ||
  fail "the first webcam did not stream: $(grep ERROR "$output")"
mapped=$(grep -c "mmap buffer length" "$output" || true)
[ "$mapped" -gt 4 ] || fail "v4l2src mapped $mapped buffers, none added while streaming"

# 15 frames, then the unplug: the stream ends with GStreamer's read error, within seconds.
output=$SCRATCH/unplug
if timeout 20 gst-launch-1.0 v4l2src device=/dev/video1 ! fakesink >"$output" 2>&1; then
  fail "the stream of the unplugged webcam ended without an error"
fi
grep -q "Could not read from resource" "$output" || fail "the unplug ended the stream with: $(grep ERROR "$output")"
for gone in /dev/video1 /sys/class/video4linux/video1 /run/udev/data/c81:1; do
  [ ! -e "$gone" ] || fail "$gone is still there after the unplug"
done
names=$(gst-device-monitor-1.0 Video/Source 2>/dev/null | awk '/^\tname  :/ {sub(/^\tname  : /, ""); print}' | paste -sd,)
[ "$names" = "Primeira" ] || fail "after the unplug listed: '$names', not Primeira"

timeout 20 gst-launch-1.0 v4l2src device=/dev/video2 num-buffers=1 ! fakesink >"$output" 2>&1 &&
  fail "the denied webcam streamed"
grep -q "Permission denied" "$output" || fail "the denied webcam failed with: $(grep ERROR "$output")"
echo "PASS: the V4L2 provider listed the webcams as uvcvideo ones, the unplug ended the stream and the device"
