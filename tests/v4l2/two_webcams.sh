#!/usr/bin/env bash
# Two webcams: neither starts by itself, and each menu item reaches its own camera, in its own
# best mode; Esc removes the snapshot.
export EMULATED_WEBCAMS="1080p,name=Webcam Red,colour=255:0:0;720p,name=Webcam Blue,colour=0:0:255"
. "$(dirname "$0")/lib.sh"

xd_start_xvfb
start_program
sleep 1
xd_shows "$WINDOW" video "$BLACK" || fail "a preview started with two webcams"
items=$(xd_menu_items "$WINDOW") || fail "could not count the menu's items"
[ "$items" = 2 ] || fail "the menu holds $items items, not 2"

# The items' order is the program's and the provider's business: the first shows one of the
# two, the second the other.
declare -A size_of=([$RED]="1920 1080" [$BLUE]="1280 720")
xd_choose "$WINDOW" 1
wait_for 10 eval 'xd_shows "$WINDOW" video "$RED" || xd_shows "$WINDOW" video "$BLUE"' ||
  fail "the first item showed neither webcam: $(xd_colour "$WINDOW" video)"
if xd_shows "$WINDOW" video "$RED"; then first=$RED second=$BLUE; else first=$BLUE second=$RED; fi
snapshot_is "${size_of[$first]}" "$first"
xd_choose "$WINDOW" 2
wait_colour video "$second"
snapshot_is "${size_of[$second]}" "$second"
xd_choose "$WINDOW" 1
wait_colour video "$first"
no_message_box 1

xd_key Escape
xd_wait_exit
[ ! -e "$WORKDIR/ImagemCapturada.jpg" ] || fail "Esc left ImagemCapturada.jpg"
echo "PASS: each of two webcams' items showed its own camera in its own mode"
