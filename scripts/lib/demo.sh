# One snapshot taken as a person would, through the X server: wait for the live picture, click
# "Capturar Imagem", screenshot the window, confirm with Alt+C. Sourced after xvfb.sh.

TITLE="Capturar Imagem da WebCam"
CLIENT_HEIGHT=309
# Centre of SnapShot in the client area: GroupBox2 (6,0) + SnapShot (82,260), 137 x 33.
SNAPSHOT_X=$((6 + 82 + 137 / 2))
SNAPSHOT_Y=$((0 + 260 + 33 / 2))
# VideoWindow in the client area: GroupBox2 (6,0) + Panel2 (8,13) + (4,5), 306 x 229.
VIDEO_AREA="306x229+18"
VIDEO_TOP=18
# Image in the client area: GroupBox1 (335,0) + Panel1 (7,11) + (4,4), 306 x 229.
PICTURE_AREA="306x229+346"
PICTURE_TOP=15
DEMO_PID=

# use_test_camera BUILD: the test plugin for this process only, with a registry of its own so
# the user's stays as it was. The program itself reads no setting; GStreamer does.
use_test_camera() {
  export GST_PLUGIN_PATH=$1/plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}
  export GST_REGISTRY=$1/gst-registry-run.bin
  export TESTCAMERAS="Câmera de teste"
}

demo_fail() { printf 'capturar-imagem: %s\n' "$*" >&2; return 1; }

# mean_brightness ID GEOMETRY: 0 (black) to 1 (white) over that part of the window.
mean_brightness() {
  import -window "$1" png:- 2>/dev/null | convert - -crop "$2" -format '%[fx:mean]' info: 2>/dev/null
}

# wait_for SECONDS COMMAND...: retries the command every 0.1 s until it succeeds or time is up.
wait_for() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# not_black ID GEOMETRY
not_black() {
  local mean
  mean=$(mean_brightness "$1" "$2")
  awk -v m="${mean:-0}" 'BEGIN { exit !(m > 0.05) }'
}

# video_is_live ID MENU-HEIGHT, picture_is_shown ID MENU-HEIGHT
video_is_live() { not_black "$1" "$VIDEO_AREA+$(($2 + VIDEO_TOP))"; }
picture_is_shown() { not_black "$1" "$PICTURE_AREA+$(($2 + PICTURE_TOP))"; }

jpeg_is_new() {
  [ -s ImagemCapturada.jpg ] && [ ImagemCapturada.jpg -nt "$1" ] && [ ! -e ImagemCapturada.bmp ]
}

program_ended() { ! kill -0 "$DEMO_PID" 2>/dev/null; }

# demo_exit: waits at most 30 s for the program to end; fails unless its exit code is 0.
demo_exit() {
  local status=0
  wait_for 30 program_ended || demo_fail "the program did not end" || return 1
  wait "$DEMO_PID" || status=$?
  DEMO_PID=
  [ "$status" -eq 0 ] || demo_fail "the program ended with code $status"
}

# demo_snapshot PROGRAM SCREENSHOT: runs PROGRAM in the current folder on $DISPLAY, whose
# camera must start by itself (exactly one), and leaves ImagemCapturada.jpg and SCREENSHOT.
demo_snapshot() {
  local program=$1 shot=$2 window size menu stamp
  "$program" &
  DEMO_PID=$!
  window=$(wait_window "$TITLE" 30)
  [ -n "$window" ] || demo_fail "the window did not appear" || return 1
  # Whatever sits above the client area (the menu bar) is the window's height less 309.
  size=$(window_size "$window")
  menu=$((${size#* } - CLIENT_HEIGHT))
  wait_for 10 video_is_live "$window" "$menu" || demo_fail "no live picture in the video area" || return 1

  stamp=$(mktemp)
  xdotool mousemove --window "$window" --sync "$SNAPSHOT_X" $((menu + SNAPSHOT_Y)) click 1
  wait_for 10 jpeg_is_new "$stamp" || { rm -f "$stamp"; demo_fail "no ImagemCapturada.jpg after the click"; return 1; }
  rm -f "$stamp"
  # The picture area repaints after the file is written; a dark scene may stay dark.
  wait_for 2 picture_is_shown "$window" "$menu" || true
  import -window "$window" "$shot" || demo_fail "could not save the screenshot" || return 1

  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+c
  demo_exit
}

# demo_cleanup: for the caller's EXIT trap.
demo_cleanup() {
  [ -z "$DEMO_PID" ] || kill "$DEMO_PID" 2>/dev/null || true
}
