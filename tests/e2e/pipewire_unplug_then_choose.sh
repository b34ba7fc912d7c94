#!/usr/bin/env bash
# Camera A previewed, then camera B, then B's publisher ends and A is chosen again 2 s later
# (the argument: live, silent). Live: A has been previewed for 40 s first, and its picture comes
# back with no message box. Silent: A's publisher is stopped (SIGSTOP) before it is chosen again,
# so it sends nothing: the black picture is reported once, 10 s after the choice and not before.
# Either way Esc then ends the program with code 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/pipewire_lib.sh"
KIND=${1:?live or silent}
declare -A FIRST_PREVIEW=([live]=40 [silent]=3)
[ -n "${FIRST_PREVIEW[$KIND]:-}" ] || fail "'$KIND' is neither live nor silent"

start_pipewire
publish Camera-A "$RED"
red=$PW_PID
publish Camera-B "$GREEN"
green=$PW_PID
only_our_cameras
xd_start_xvfb
start_program

# GStreamer's order is its own: A is whichever camera the first item opens.
xd_choose "$WINDOW" 1 || fail "could not choose the first camera"
wait_for 10 shows video "$RED" "$GREEN" || fail "the first item showed $(xd_colour "$WINDOW" video)"
if shows video "$RED"; then
  colour_a=$RED publisher_a=$red colour_b=$GREEN publisher_b=$green
else
  colour_a=$GREEN publisher_a=$green colour_b=$RED publisher_b=$red
fi
sleep "${FIRST_PREVIEW[$KIND]}"
wait_colour video "$colour_a" 1

xd_choose "$WINDOW" 2 || fail "could not choose the second camera"
wait_colour video "$colour_b"
pw_unpublish "$publisher_b"
sleep 2
# B's own loss may already be reported on a loaded machine; the user closes that box first.
close_message_box 0 || true
[ "$KIND" = live ] || kill -STOP "$publisher_a"
xd_choose "$WINDOW" 1 || fail "the menu did not open 2 s after the camera went away"
chosen=$SECONDS

case $KIND in
  live)
    wait_for 10 shows_or_box video "$colour_a" || fail "A stayed $(xd_colour "$WINDOW" video) for 10 s"
    ! xd_message_box_shown || fail "A's picture did not come back: a message box instead"
    ;;
  silent)
    # The check runs each second: up to a second late, and a sanitized run on a loaded machine
    # was seen to add over 5 s to that.
    ! close_message_box 8 || fail "a camera that has sent nothing for $((SECONDS - chosen)) s was reported"
    close_message_box 12 || fail "A stayed black with no word for $((SECONDS - chosen)) s"
    ! close_message_box 3 || fail "the black picture was reported twice"
    ;;
esac

xd_focus "$WINDOW"
xd_key Escape
xd_wait_exit 5 || fail "Esc did not end the program within 5 s with code 0"
kill -CONT "$publisher_a"
echo "PASS: A chosen 2 s after B went away ($KIND): $( [ "$KIND" = live ] && echo "its picture came back" || echo "its black picture was reported once, after 10 s")"
