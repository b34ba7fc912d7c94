#!/usr/bin/env bash
# Cameras come and go after start-up: with A and B published the menu holds two items; then C
# comes and A goes. B's item still opens B, never C; A's item gives a message box, never
# another camera's picture.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pipewire_lib.sh"

start_pipewire
publish Camera-A "$RED"
camera_a=$PW_PID
publish Camera-B "$GREEN"
only_our_cameras
xd_start_xvfb
start_program
menu_items_are 2

# Which item is which: GStreamer's order is its own, so each item is tried once.
item_a=''
item_b=''
for item in 1 2; do
  xd_choose "$WINDOW" "$item" || fail "could not choose item $item"
  wait_for 10 shows video "$RED" "$GREEN" ||
    fail "item $item showed $(xd_colour "$WINDOW" video), neither camera's colour"
  if shows video "$RED"; then item_a=$item; else item_b=$item; fi
done
[ -n "$item_a" ] || fail "neither item opened camera A"
[ -n "$item_b" ] || fail "neither item opened camera B"

# A's picture before the change, so that B's colour can only come from choosing B.
if [ "$item" = "$item_b" ]; then
  xd_choose "$WINDOW" "$item_a" || fail "could not choose A's item"
  wait_colour video "$RED"
fi

publish Camera-C "$BLUE"
unpublish "$camera_a" Camera-A

xd_choose "$WINDOW" "$item_b" || fail "could not choose B's item"
wait_for 10 shows_or_box video "$GREEN" "$BLUE" || true
! xd_message_box_shown || fail "B's item gave a message box"
! shows video "$BLUE" || fail "B's item opened C"
wait_colour video "$GREEN"
never_shows video 2 "$BLUE"

xd_choose "$WINDOW" "$item_a" || fail "could not choose A's item"
wait_for 5 shows_or_box video "$BLUE" || fail "no message box for A, which is gone"
! shows video "$BLUE" || fail "A's item opened C"
close_message_box 1 || fail "no message box for A, which is gone"
never_shows video 2 "$BLUE"

xd_key Escape
xd_wait_exit
echo "PASS: after the list changed B's item opened B, and A's item gave a message box"
