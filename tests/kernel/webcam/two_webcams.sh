#!/usr/bin/env bash
# Two cameras on one USB device (as a laptop's IR and colour cameras): neither starts by
# itself, and each menu item reaches its own camera in its own mode.
export USB_WEBCAMS="1080p,name=Webcam Red,colour=255:0:0,modes=MJPG:1920x1080@30;720p,name=Webcam Blue,colour=0:0:255,modes=MJPG:1280x720@30"
. "$(dirname "$0")/lib.sh"

start_xvfb
start_program
sleep 1
xd_shows "$WINDOW" video "$BLACK" || fail "a preview started with two webcams"
items=$(xd_menu_items "$WINDOW") || fail "could not count the menu's items"
[ "$items" = 2 ] || fail "the menu holds $items items, not 2"

declare -A size_of=([$RED]="1920 1080" [$BLUE]="1280 720")
# either_webcam: the preview shows one of the two (one look at it: each costs seconds here).
either_webcam() {
  shown=$(xd_colour "$WINDOW" video)
  xd_colour_near "$shown" "$RED" || xd_colour_near "$shown" "$BLUE"
}
xd_choose "$WINDOW" 1
wait_for 15 either_webcam || fail "the first item showed neither webcam: $shown"
if xd_colour_near "$shown" "$RED"; then first=$RED second=$BLUE; else first=$BLUE second=$RED; fi
snapshot_is "${size_of[$first]}" "$first"
xd_choose "$WINDOW" 2
wait_colour video "$second" 15
snapshot_is "${size_of[$second]}" "$second"
xd_choose "$WINDOW" 1
wait_colour video "$first" 15
no_message_box 1

xd_key Escape
xd_wait_exit
[ ! -e "$WORKDIR/ImagemCapturada.jpg" ] || fail "Esc left ImagemCapturada.jpg"
echo "PASS: each of the two USB webcams' items showed its own camera in its own mode"
