# One snapshot taken as a person would, through the X server: wait for the live picture, click
# "Capturar Imagem", screenshot the window, confirm with Alt+C. Sourced; brings xdrive.sh along.
. "$(dirname "${BASH_SOURCE[0]}")/xdrive.sh"

DEMO_PID=

# use_test_camera BUILD: the test plugin for this process only, with a registry of its own so
# the user's stays as it was. The program itself reads no setting; GStreamer does.
use_test_camera() {
  export GST_PLUGIN_PATH=$1/plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}
  export GST_REGISTRY=$1/gst-registry-run.bin
  export TESTCAMERAS='camera, name="Câmera de teste"'
}

demo_fail() { printf 'capturar-imagem: %s\n' "$*" >&2; return 1; }

jpeg_is_new() {
  [ -s ImagemCapturada.jpg ] && [ ImagemCapturada.jpg -nt "$1" ] && [ ! -e ImagemCapturada.bmp ]
}

# demo_exit: waits at most 30 s for the program DEMO_PID to end; fails unless its exit code is 0.
demo_exit() {
  XD_APP_PID=$DEMO_PID
  DEMO_PID=
  xd_wait_exit 30 || demo_fail "the program did not end with code 0"
}

# demo_snapshot PROGRAM SCREENSHOT: runs PROGRAM in the current folder on $DISPLAY, whose
# camera must start by itself (exactly one), and leaves ImagemCapturada.jpg and SCREENSHOT.
demo_snapshot() {
  local program=$1 shot=$2 window stamp
  xd_start_program . "$program" || demo_fail "the window did not appear" || return 1
  DEMO_PID=$XD_APP_PID
  window=$XD_WINDOW
  wait_for 10 xd_not_black "$window" video || demo_fail "no live picture in the video area" || return 1

  stamp=$(mktemp)
  xd_click "$window" snapshot
  wait_for 10 jpeg_is_new "$stamp" || { rm -f "$stamp"; demo_fail "no ImagemCapturada.jpg after the click"; return 1; }
  rm -f "$stamp"
  # The picture area repaints after the file is written; a dark scene may stay dark.
  wait_for 2 xd_not_black "$window" picture || true
  xd_screenshot "$window" "$shot" || demo_fail "could not save the screenshot" || return 1

  xd_focus "$window"
  xd_key alt+c
  demo_exit
}

# demo_cleanup: for the caller's EXIT trap.
demo_cleanup() {
  [ -z "$DEMO_PID" ] || XD_APP_PID=$DEMO_PID
  DEMO_PID=
  xd_stop_program
}
