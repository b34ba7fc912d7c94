# End-to-end helpers for the program on PipeWire cameras: each test its own private session
# (scripts/lib/pipewire.sh) and fresh cameras, and the program with no test plugin in reach.
# Sourced after lib.sh. A machine where PipeWire cannot start skips these tests.

. "$LIBRARIES/pipewire.sh"
. "$LIBRARIES/gst-plugins.sh"
cleanup_hooks+=(pw_stop)

RED="255 0 0"
GREEN="0 255 0"
BLUE="0 0 255"
# Every camera a test publishes, so that it can tell that nothing else is listed.
CAMERAS=()

# start_pipewire: the private session, the program's GStreamer set up to see only its cameras.
start_pipewire() {
  # The real program: the test cameras stay out, and so does their registry.
  unset GST_PLUGIN_PATH TESTCAMERAS
  # The machine's own cameras stay out: their V4L2 and libcamera plugins are out of reach (a
  # rank does not keep a device provider out), so only the session's cameras are listed.
  gst_hide_plugins "$CAPTURAR_BUILD_DIR/tests/e2e" video4linux2 libcamera || exit 1
  # WirePlumber now and then ends at once, saying nothing, on a loaded machine: a fresh session
  # is tried before the test gives up.
  local attempt
  for attempt in 1 2 3; do
    pw_start "$SCRATCH/pipewire-$attempt" && return 0
  done
  skip "no private PipeWire session here"
}

# publish NAME COLOUR [raw|jpeg]: a fresh 1280x720 camera of one colour; sets PW_PID.
publish() {
  pw_publish "$1" "$2" "${3:-raw}" || fail "camera $1 did not come up"
  CAMERAS+=("$1")
}

pw_unlisted() { ! pw_listed "$1"; }

# unpublish PID NAME: ends the camera's publisher and waits until GStreamer no longer lists it.
unpublish() {
  pw_unpublish "$1"
  wait_for 10 pw_unlisted "$2" || fail "camera $2 was still listed after its publisher ended"
}

# only_our_cameras: skips when GStreamer lists a camera this test did not publish, which a
# device provider outside PipeWire may add.
only_our_cameras() {
  local listed expected
  listed=$(pw_devices | sort)
  expected=$(printf '%s\n' "${CAMERAS[@]}" | sort)
  [ "$listed" = "$expected" ] || skip "GStreamer lists other cameras too: ${listed//$'\n'/, }"
}

# menu_items_are N
menu_items_are() {
  local items
  items=$(xd_menu_items "$WINDOW") || fail "could not count the menu's items"
  [ "$items" = "$1" ] || fail "the menu holds $items items, not $1"
}

# shows NAME COLOUR..., shows_or_box NAME COLOUR...: whether the part shows one of the colours
# now (or a message box is up).
shows() {
  local part=$1 colour seen
  shift
  seen=$(xd_colour "$WINDOW" "$part")
  for colour in "$@"; do
    xd_colour_near "$seen" "$colour" && return 0
  done
  return 1
}
shows_or_box() { shows "$@" || xd_message_box_shown; }

# wait_colour NAME COLOUR [SECONDS]: the part of the window shows the colour in time.
wait_colour() {
  xd_wait_colour "$WINDOW" "$@" || fail "$1 did not show $2"
}

# never_shows NAME SECONDS COLOUR...: for that long, the part shows none of the colours.
never_shows() {
  local part=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    ! shows "$part" "$@" || fail "$part showed $(xd_colour "$WINDOW" "$part"), another camera's picture"
    sleep 0.2
  done
}

# close_message_box [SECONDS]: closes the program's message box with Return if one shows up in
# that time (2 s by default); says whether there was one.
close_message_box() {
  local box
  wait_for "${1:-2}" xd_message_box_shown || return 1
  box=$(xd_message_box) || return 1
  echo "message box: $(xdotool getwindowname "$box")" >&2
  xd_focus "$box"
  xd_key Return
  wait_for 5 xd_message_box_gone || fail "the message box did not close on Return"
  xd_focus "$WINDOW"
}

# jpeg_shows PATH COLOUR: the snapshot is a 1280x720 JPEG of that colour.
jpeg_shows() {
  local size colour
  size=$(jpeg_size "$1")
  [ "$size" = "1280 720" ] || fail "the snapshot is $size, not 1280 720"
  colour=$(jpeg_colour "$1")
  xd_colour_near "$colour" "$2" || fail "the snapshot shows $colour, not $2"
}
