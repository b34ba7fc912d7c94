#!/usr/bin/env bash
# vivid in a PipeWire session as a desktop runs it (WirePlumber's V4L2 monitor, idle nodes
# suspended), in one guest, one program run after another:
#  1. both providers on: the camera is listed once, starts by itself, previews and snapshots;
#  2. right after another PipeWire client has streamed from it and let go, while PipeWire still
#     holds the device (it does for about 5 s): the camera starts, without a "busy" message box.
. "$(dirname "$0")/lib.sh"

vivid_webcam
vivid_picture 7
desktop_pipewire
start_xvfb

# run_once NAME [ITEMS]: the program starts the only camera by itself, previews its picture,
# (with ITEMS, its menu holds that many), shows no message box, snapshots it; Alt+C ends it.
run_once() {
  start_program "$SCRATCH/work-$1"
  wait_colour video "$RED" 30
  [ -z "${2:-}" ] || menu_items_are "$2"
  no_message_box 1
  snapshot_is "640 480" "$RED"
  xd_key alt+c
  xd_wait_exit
}

run_once listed 1
echo "PASS: listed once through both providers, previewed and snapshotted at 640x480"

pw_env gst-launch-1.0 -q pipewiresrc target-object="$CAMERA_NODE" num-buffers=10 ! \
  video/x-raw,format=YUY2,width=640,height=480 ! fakesink || fail "the other client did not stream"
v4l2-ctl -d /dev/video0 --stream-mmap --stream-count=1 2>&1 | grep -q busy ||
  fail "PipeWire did not hold the device after its client let go: the case is not made"
run_once after-client
echo "PASS: chosen while PipeWire still held the device after its client let go, it started without a busy message"
