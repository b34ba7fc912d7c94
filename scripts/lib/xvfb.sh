# A private Xvfb server and the few X look-ups the scripts need. Sourced, not run.
# xvfb_start exports DISPLAY; xvfb_stop ends the server (callers put it in their EXIT trap).

XVFB_PID=
XVFB_RUNTIME_DIR=

# xvfb_start: starts a server on a free display number of its own choosing.
xvfb_start() {
  local fifo display
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -dpi 96 3>"$fifo" 2>/dev/null &
  XVFB_PID=$!
  read -r display <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$display"
  # Widget tests run offscreen; a program started here must talk to this server.
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  # Headless machines seldom have a session's runtime folder, and Qt warns without one.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XVFB_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR=$XVFB_RUNTIME_DIR
  fi
}

xvfb_stop() {
  [ -n "$XVFB_PID" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
  [ -z "$XVFB_RUNTIME_DIR" ] || rm -rf "$XVFB_RUNTIME_DIR"
  XVFB_RUNTIME_DIR=
}

# wait_window TITLE [seconds]: prints the id of the visible window with exactly that title.
wait_window() {
  timeout "${2:-30}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# window_size ID: prints "WIDTH HEIGHT" of the window.
window_size() {
  xwininfo -id "$1" | awk '/^ +Width:/ {w = $2} /^ +Height:/ {h = $2} END {print w, h}'
}
