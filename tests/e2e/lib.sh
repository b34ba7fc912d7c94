# End-to-end helpers: the real program under a private Xvfb, driven through the X server.
# Sourced by the e2e tests; needs CAPTURAR_BUILD_DIR (set by CTest).
set -euo pipefail

PROGRAM=${CAPTURAR_BUILD_DIR:?}/capturar-imagem
TITLE="Capturar Imagem da WebCam"
XVFB_PID=
APP_PID=
SCRATCH=$(mktemp -d)

fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

start_xvfb() {
  local fifo=$SCRATCH/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -dpi 96 3>"$fifo" 2>/dev/null &
  XVFB_PID=$!
  local display
  read -r display <"$fifo"
  export DISPLAY=":$display"
  unset QT_QPA_PLATFORM
}

# start_program [dir]: runs the program in dir (default: a fresh folder) and waits for its window.
start_program() {
  WORKDIR=${1:-$SCRATCH/work}
  mkdir -p "$WORKDIR"
  (cd "$WORKDIR" && exec "$PROGRAM") &
  APP_PID=$!
  WINDOW=$(timeout 30 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -n 1) ||
    fail "the window did not appear"
  xdotool windowfocus --sync "$WINDOW"
}

# press KEYS...: keys as a person types them, to the focused window.
press() { xdotool key --clearmodifiers "$@"; }

# click_at X Y: a left click at window coordinates.
click_at() {
  xdotool mousemove --window "$WINDOW" --sync "$1" "$2" click 1
}

# wait_exit: waits (at most 30 s) for the program to end, and checks exit code 0.
wait_exit() {
  local status=0 i
  for i in $(seq 300); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq 0 ] || fail "exit code $status, not 0"
}
