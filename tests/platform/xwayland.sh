#!/usr/bin/env bash
# Where the program's window opens on a desktop that offers both Wayland and an X server (as
# GNOME and KDE Wayland sessions do with XWayland): on the X server, unless the user names the
# platform; with Wayland alone, on Wayland. A private headless Weston stands for the compositor
# beside a private Xvfb. Exits 77 (skipped) only when Weston cannot run on this machine at all.
set -euo pipefail
. "${CAPTURAR_SOURCE_DIR:?}/scripts/lib/xdrive.sh"
PROGRAM=${CAPTURAR_BUILD_DIR:?}/capturar-imagem
TITLE="Capturar Imagem da WebCam"
SOCKET=capturar-wayland
SCRATCH=$(mktemp -d)
APP_PID=
WESTON_PID=

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

cleanup() {
  stop "$APP_PID"
  stop "$WESTON_PID"
  xd_stop_xvfb
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# start_weston: the compositor, in a runtime folder of its own, with no helper clients (the kiosk
# shell needs none, and the on-screen keyboard is switched off).
start_weston() {
  command -v weston >/dev/null || skip "weston is not installed"
  export XDG_RUNTIME_DIR=$SCRATCH/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  printf '[input-method]\npath=\n' >"$SCRATCH/weston.ini"
  weston --config="$SCRATCH/weston.ini" --shell=kiosk-shell.so --backend=headless-backend.so \
    --use-pixman --socket="$SOCKET" --idle-time=0 >"$SCRATCH/weston.log" 2>&1 &
  WESTON_PID=$!
  for _ in $(seq 300); do
    [ -S "$XDG_RUNTIME_DIR/$SOCKET" ] && return 0
    kill -0 "$WESTON_PID" 2>/dev/null || break
    sleep 0.1
  done
  cat "$SCRATCH/weston.log"
  skip "weston cannot start here"
}

# run ENV...: starts the program in a fresh folder with that environment; libwayland logs its
# Wayland requests, if it makes any, to $SCRATCH/wayland.log.
run() {
  mkdir -p "$SCRATCH/work"
  (cd "$SCRATCH/work" && export WAYLAND_DEBUG=client && exec env "$@" "$PROGRAM") 2>"$SCRATCH/wayland.log" &
  APP_PID=$!
}

on_wayland() { grep -q "set_title(\"$TITLE\")" "$SCRATCH/wayland.log"; }

# expect_wayland: the window is made on Weston, and the X server never sees it.
expect_wayland() {
  local i
  for i in $(seq 300); do
    on_wayland && break
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  on_wayland || { tail -n 20 "$SCRATCH/wayland.log" >&2; fail "$1: no window on Wayland"; }
  [ -z "$(xdotool search --name "^$TITLE\$" 2>/dev/null)" ] || fail "$1: a window on the X server as well"
  stop "$APP_PID"
  APP_PID=
}

# expect_x11: the window is mapped on the X server, made no Wayland window, and Esc ends it with 0.
expect_x11() {
  local window status=0
  window=$(xd_wait_window "$TITLE" 30) || true
  [ -n "$window" ] || {
    tail -n 20 "$SCRATCH/wayland.log" >&2
    XD_APP_PID=$APP_PID xd_why_no_window >&2
    fail "$1: no window on the X server"
  }
  ! on_wayland || fail "$1: a window on Wayland as well"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Escape
  for _ in $(seq 300); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$APP_PID" 2>/dev/null && fail "$1: Esc did not end the program"
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" -eq 0 ] || fail "$1: exit code $status, not 0"
}

export TESTCAMERAS='camera, name="Câmera de teste"'
start_weston
xd_start_xvfb
export WAYLAND_DISPLAY=$SOCKET XDG_SESSION_TYPE=wayland

run -u QT_QPA_PLATFORM
expect_x11 "Wayland and X, no platform named"

run QT_QPA_PLATFORM=wayland
expect_wayland "Wayland and X, QT_QPA_PLATFORM=wayland"

run -u QT_QPA_PLATFORM -u DISPLAY
expect_wayland "Wayland alone"

echo "PASS: on the X server beside Wayland, on Wayland when asked or alone"
