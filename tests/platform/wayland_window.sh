#!/usr/bin/env bash
# The window on Wayland alone: a private headless Weston with the desktop shell, no X server,
# the window test on Qt's Wayland platform. Exits 77 (skipped) only when Weston cannot run here.
set -euo pipefail
TEST=${1:?test program}
SOCKET=capturar-wayland-window
SCRATCH=$(mktemp -d)
WESTON_PID=

skip() { echo "SKIP: $*"; exit 77; }

cleanup() {
  if [ -n "$WESTON_PID" ]; then kill "$WESTON_PID" 2>/dev/null || true; wait "$WESTON_PID" 2>/dev/null || true; fi
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

command -v weston >/dev/null || skip "weston is not installed"
export XDG_RUNTIME_DIR=$SCRATCH/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '[input-method]\npath=\n[shell]\npanel-position=none\n' >"$SCRATCH/weston.ini"
weston --config="$SCRATCH/weston.ini" --shell="${WESTON_SHELL:-desktop-shell.so}" --backend=headless-backend.so \
  --use-pixman --socket="$SOCKET" --idle-time=0 >"$SCRATCH/weston.log" 2>&1 &
WESTON_PID=$!
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/$SOCKET" ] && break
  kill -0 "$WESTON_PID" 2>/dev/null || { cat "$SCRATCH/weston.log"; skip "weston cannot start here"; }
  sleep 0.1
done
status=0
env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland "$TEST" || status=$?
[ "$status" -eq 0 ] || { echo "--- weston's log:"; cat "$SCRATCH/weston.log"; }
exit "$status"
