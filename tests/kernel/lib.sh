# End-to-end helpers for the real program on real kernel drivers: a test sources this file,
# which runs the test again inside a guest of Debian's own kernel (guest/run; it skips with code
# 77 where no guest can run), then sources the e2e helpers there. No test camera is in reach,
# and no device provider but V4L2's unless a test turns PipeWire's on.
KERNEL_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$KERNEL_TESTS/../../scripts/lib/gst-plugins.sh"

# kernel_plugins [PLUGIN...]: GStreamer without libcamera's plugin and those; its registry kept
# in the shared test folder between boots (a fresh one costs seconds under emulation; the batch
# runner, in-one-guest, makes them on the host).
kernel_plugins() {
  gst_hide_plugins "${CAPTURAR_BUILD_DIR:?}/tests/kernel" "$@" libcamera || exit 1
}

if [ "${KERNEL_GUEST_INSIDE:-}" != 1 ]; then
  export KERNEL_GUEST_INSIDE=1
  exec "$KERNEL_TESTS/guest/run" --build "${CAPTURAR_BUILD_DIR:?}" -- bash "$0" "$@"
fi
. "$KERNEL_TESTS/../e2e/lib.sh"

unset GST_PLUGIN_PATH TESTCAMERAS
kernel_plugins pipewire

. "$KERNEL_TESTS/../e2e/webcam_checks.sh"

# start_xvfb: the batch's X server (in-one-guest) where there is one, else one of the test's
# own, given a minute: under emulation on a loaded host the guest's first Xvfb has been seen to
# take over 10 s to answer. Either runs without GLX: the program draws without OpenGL, and
# the server's GLX costs it about 2 s a start under emulation, loading Mesa.
start_xvfb() {
  if [ -n "${KERNEL_BATCH_DISPLAY:-}" ]; then
    export DISPLAY=$KERNEL_BATCH_DISPLAY
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  else
    xd_start_xvfb 60 -extension GLX
  fi
}

# vivid_webcam [MODULE-OPTIONS...]: loads vivid as one device with one webcam input (its own
# table of sizes and rates) and waits for udev to have recorded /dev/video0. An earlier test's
# vivid in the same guest (in-one-guest) goes first, with its settings.
vivid_webcam() {
  if [ -e /sys/module/vivid ]; then
    modprobe -r vivid || fail "an earlier test's vivid could not be unloaded"
    udevadm settle
  fi
  modprobe vivid n_devs=1 node_types=1 num_inputs=1 input_types=0 "$@" || fail "vivid did not load"
  udevadm settle
  [ -c /dev/video0 ] || fail "vivid made no /dev/video0"
}

# vivid_picture PATTERN: vivid's test pattern by its menu index (7 red, 8 green, 9 blue), with
# no text over it.
vivid_picture() {
  v4l2-ctl -d /dev/video0 -c test_pattern="$1" -c osd_text_mode=2 || fail "vivid took no pattern"
}

# desktop_pipewire [PLUGIN...]: a private PipeWire session whose WirePlumber runs its V4L2
# monitor and suspends idle nodes, as a desktop's does, so that the kernel's cameras are in it;
# the program's GStreamer sees both V4L2's and PipeWire's entries, as on a desktop, but for
# those plugins'. Sets CAMERA_NODE to the node.name of /dev/video0's PipeWire node.
desktop_pipewire() {
  kernel_plugins "$@"
  . "$KERNEL_TESTS/../../scripts/lib/pipewire.sh"
  cleanup_hooks+=(pw_stop)
  # A minute, not the host's 10 s: under emulation on a busy host WirePlumber was seen to take
  # longer than 10 s to make its metadata. It also now and then ends at once, saying nothing,
  # on a loaded machine (as on the host): a fresh session is tried before the test gives up.
  local attempt
  for attempt in 1 2 3; do
    PW_V4L2_MONITOR=1 pw_start "$SCRATCH/pipewire-$attempt" 60 && break
    [ "$attempt" -lt 3 ] || fail "the PipeWire session did not start"
  done
  wait_for 30 camera_node_named >/dev/null || fail "PipeWire has no node for /dev/video0"
  CAMERA_NODE=$(camera_node_named)
}

# camera_node_named: prints the node.name of /dev/video0's PipeWire node; fails without one.
camera_node_named() {
  pw_env pw-cli ls Node 2>/dev/null | awk '
    /^\tid / { path = ""; name = "" }
    /object.path = "v4l2:\/dev\/video0"/ { path = 1 }
    /node.name = / { name = $3; gsub(/"/, "", name) }
    path && name { print name; found = 1; exit }
    END { exit !found }'
}

# menu_items_are N
menu_items_are() {
  local items
  items=$(xd_menu_items "$WINDOW") || fail "could not count the menu's items"
  [ "$items" = "$1" ] || fail "the menu holds $items items, not $1"
}

# no_message_box SECONDS: fails if a message box shows within that time.
no_message_box() {
  ! wait_for "$1" xd_message_box_shown || fail "a message box came up"
}
