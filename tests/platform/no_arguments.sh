#!/usr/bin/env bash
# Qt's own options on the command line change nothing: the program opens on the X server it was
# given, keeps its title, lays its menu bar out left to right, and Esc still ends it with 0.
set -euo pipefail
. "${CAPTURAR_SOURCE_DIR:?}/scripts/lib/xdrive.sh"
PROGRAM=${CAPTURAR_BUILD_DIR:?}/capturar-imagem
TITLE="Capturar Imagem da WebCam"
CLIENT_HEIGHT=309
SCRATCH=$(mktemp -d)
APP_PID=

fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup() {
  if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  xd_stop_xvfb
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# darkest X Y WIDTH HEIGHT: the darkest pixel there in the window's screenshot, 0 black to 1 white.
darkest() {
  convert "$SCRATCH/window.png" -crop "${3}x${4}+${1}+${2}" -format '%[fx:minima]' info:
}
is_text() { awk -v v="$1" 'BEGIN { exit !(v < 0.5) }'; }

export TESTCAMERAS='camera, name="Câmera de teste"'
xd_start_xvfb
cd "$SCRATCH"
"$PROGRAM" -platform offscreen -reverse -qwindowtitle Outro &
APP_PID=$!

# Found by its process, so that a renamed window is found as well.
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$APP_PID" 2>/dev/null | head -n 1) || true
[ -n "$window" ] || fail "no window on the X server: -platform offscreen was obeyed"
name=$(xdotool getwindowname "$window")
[ "$name" = "$TITLE" ] || fail "the window is called \"$name\": -qwindowtitle was obeyed"

# The menu "Escolha a Camêra" sits at the left of the menu bar; -reverse would move it right.
read -r width height < <(xd_window_size "$window")
bar=$((height - CLIENT_HEIGHT))
[ "$bar" -gt 0 ] || fail "window height $height leaves no menu bar"
left=1 right=1
for _ in $(seq 100); do
  import -window "$window" "$SCRATCH/window.png" 2>/dev/null || true
  if [ -s "$SCRATCH/window.png" ]; then
    left=$(darkest 0 0 130 "$bar")
    right=$(darkest $((width - 130)) 0 130 "$bar")
    if is_text "$left" || is_text "$right"; then break; fi
  fi
  sleep 0.1
done
is_text "$right" && fail "the menu is at the right of the menu bar: -reverse was obeyed"
is_text "$left" || fail "no menu at the left of the menu bar"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
for _ in $(seq 300); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "Esc did not end the program"
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "exit code $status, not 0"
echo "PASS: -platform, -reverse and -qwindowtitle changed nothing; exit code 0"
