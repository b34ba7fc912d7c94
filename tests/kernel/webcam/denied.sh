#!/usr/bin/env bash
# Two cameras on one USB device, the first one's node closed to the user (mode 0600, root's),
# and the program run by a user without rights: the denied camera is left out of the list, as
# GStreamer's V4L2 provider leaves out a node it may not open (tests/v4l2/emulation.sh), and
# the other one, listed alone, starts by itself, previews and snapshots.
export USB_WEBCAMS="1080p,name=Webcam Red,colour=255:0:0,modes=MJPG:1920x1080@30;720p,name=Webcam Blue,colour=0:0:255,modes=MJPG:1280x720@30"
. "$(dirname "$0")/lib.sh"

user=nobody
group=$(id -gn "$user") || fail "there is no user $user"
chown root:root /dev/video0 /dev/video2
chmod 0600 /dev/video0
chmod 0666 /dev/video2
setpriv --reuid="$user" --regid="$group" --clear-groups -- sh -c ': </dev/video0' 2>/dev/null &&
  fail "$user could open /dev/video0: the case is not made"

# The user's own folders, and a copy of GStreamer's registry, which the user could not update.
chmod 711 "$SCRATCH"
home=$SCRATCH/home
mkdir -p "$home/runtime" "$SCRATCH/work"
chmod 700 "$home/runtime"
cp "$GST_REGISTRY" "$home/registry.bin" 2>/dev/null || true
chown -R "$user:$group" "$home" "$SCRATCH/work"
printf '#!/bin/sh\nexec setpriv --reuid=%q --regid=%q --clear-groups -- env HOME=%q XDG_RUNTIME_DIR=%q GST_REGISTRY=%q %q\n' \
  "$user" "$group" "$home" "$home/runtime" "$home/registry.bin" "$PROGRAM" >"$SCRATCH/program-unprivileged"
chmod 755 "$SCRATCH/program-unprivileged"
PROGRAM=$SCRATCH/program-unprivileged

# The camera left open, and its colour and size.
if on_first_cpu v4l2-ctl -d /dev/video2 --list-formats-ext | grep -q 1280x720; then
  colour=$BLUE size="1280 720"
else
  colour=$RED size="1920 1080"
fi

start_xvfb
start_program "$SCRATCH/work"
wait_colour video "$colour" 30
items=$(xd_menu_items "$WINDOW") || fail "could not count the menu's items"
[ "$items" = 1 ] || fail "the menu holds $items items, not 1: the denied webcam was listed"
no_message_box 1
snapshot_is "$size" "$colour"
xd_key alt+c
xd_wait_exit
[ -s "$WORKDIR/ImagemCapturada.jpg" ] || fail "Alt+C did not keep ImagemCapturada.jpg"
echo "PASS: the webcam denied to the user was left out, and the other one started by itself, previewed and snapshotted"
