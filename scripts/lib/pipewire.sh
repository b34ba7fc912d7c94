# A private PipeWire session with virtual cameras: pipewire and wireplumber under a runtime
# folder of their own, without systemd or D-Bus, so a session the user has running is never
# touched. Sourced, not run; needs pipewire, pipewire-bin, wireplumber, gstreamer1.0-pipewire.
#   pw_start FOLDER          starts the session and exports what its clients need
#                            (with PW_V4L2_MONITOR=1: the machine's V4L2 cameras in it too)
#   pw_publish NAME COLOUR [raw|jpeg]   a 1280x720 camera of one solid colour; sets PW_PID
#   pw_stop                  ends the publishers and the session (for the EXIT trap)

. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

PW_DIR=
PW_DAEMON_PID=
PW_MANAGER_PID=
PW_PID=
PW_SPAWNED=
PW_PUBLISHERS=()
PW_CLIENT_ENV=()

# pw_say MESSAGE: why the session could not start, on stderr.
pw_say() { printf 'pipewire.sh: %s\n' "$*" >&2; }

# pw_write_config FOLDER: the session manager's settings, over the system's. Without a session
# bus WirePlumber 0.4 quits unless the flatpak portal, the ALSA device reservation and the
# Bluetooth monitor are off; the ALSA, V4L2 and libcamera monitors are off as well, so the
# machine's own devices stay out of the session and only the virtual cameras are in it. With
# PW_V4L2_MONITOR=1 the V4L2 monitor runs, with the script that suspends a node idle for a few
# seconds (which closes its device), as on a desktop: for the kernel's own cameras in a guest.
pw_write_config() {
  local wireplumber=$1/wireplumber
  mkdir -p "$wireplumber/main.lua.d" "$wireplumber/bluetooth.lua.d"
  # Same file names as the system's, so these replace them rather than add to them.
  cat >"$wireplumber/main.lua.d/90-enable-all.lua" <<'EOF'
-- A private session for tests: virtual cameras only, no devices, no portal.
default_access.properties["enable-flatpak-portal"] = false
alsa_monitor.properties["alsa.reserve"] = false
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
EOF
  if [ "${PW_V4L2_MONITOR:-}" = 1 ]; then
    cat >>"$wireplumber/main.lua.d/90-enable-all.lua" <<'EOF'
v4l2_monitor.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
EOF
  fi
  printf '%s\n' '-- No Bluetooth in a private session.' >"$wireplumber/bluetooth.lua.d/90-enable-all.lua"
}

# pw_env COMMAND...: runs a command as a client of the private session.
pw_env() { env "${PW_CLIENT_ENV[@]}" "$@"; }

# pw_spawn LOG COMMAND...: starts a command in the background as part of the session: without
# the display or the session bus, and with the private settings folder in place of the user's.
# env replaces itself with the command, so PW_SPAWNED is the command's own process.
pw_spawn() {
  local log=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u PIPEWIRE_CONFIG_DIR \
    -u WIREPLUMBER_CONFIG_DIR XDG_CONFIG_HOME="$PW_DIR/config" \
    "${PW_CLIENT_ENV[@]}" "$@" >"$log" 2>&1 &
  PW_SPAWNED=$!
}

pw_answers() { pw_env timeout 5 pw-cli info 0 >/dev/null 2>&1; }

# pw_manager_ready: WirePlumber has connected and made the default metadata.
pw_manager_ready() { pw_env timeout 5 pw-cli ls Metadata 2>/dev/null | grep -q '"default"'; }

# pw_settled PID CHECK: the check passes (PW_READY=1), or the process has ended and never will.
PW_READY=
pw_settled() {
  PW_READY=
  "$2" && PW_READY=1 && return 0
  ! kill -0 "$1" 2>/dev/null
}

# pw_start FOLDER [SECONDS]: starts the session in FOLDER (made if missing), waits for it to
# answer (10 s by default), and exports XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR and
# PIPEWIRE_REMOTE for this shell's clients. Fails, saying why, when PipeWire cannot run here.
pw_start() {
  local seconds=${2:-10} tool
  for tool in pipewire wireplumber pw-cli gst-launch-1.0 gst-device-monitor-1.0; do
    command -v "$tool" >/dev/null || { pw_say "$tool is not installed"; return 1; }
  done
  # Looked up in the registry, not loaded: loading it costs a second or two under emulation. Any
  # version: the plugin's is PipeWire's, not GStreamer's.
  gst-inspect-1.0 --exists --atleast-version=0.0.0 pipewiresink ||
    { pw_say "no pipewiresink (gstreamer1.0-pipewire)"; return 1; }
  PW_DIR=$1
  mkdir -p "$PW_DIR/runtime" "$PW_DIR/config"
  chmod 700 "$PW_DIR/runtime"
  pw_write_config "$PW_DIR/config"
  PW_CLIENT_ENV=(XDG_RUNTIME_DIR="$PW_DIR/runtime" PIPEWIRE_RUNTIME_DIR="$PW_DIR/runtime" PIPEWIRE_REMOTE=pipewire-0)

  pw_spawn "$PW_DIR/pipewire.log" pipewire
  PW_DAEMON_PID=$PW_SPAWNED
  # The check's answer kept, not asked again: each pw-cli costs a second under emulation.
  wait_for "$seconds" pw_settled "$PW_DAEMON_PID" pw_answers || true
  if [ -z "$PW_READY" ]; then
    pw_say "pipewire did not answer (waited up to $seconds s): $(tail -n 3 "$PW_DIR/pipewire.log")"
    pw_stop
    return 1
  fi
  pw_spawn "$PW_DIR/wireplumber.log" wireplumber
  PW_MANAGER_PID=$PW_SPAWNED
  wait_for "$seconds" pw_settled "$PW_MANAGER_PID" pw_manager_ready || true
  if [ -z "$PW_READY" ] || ! kill -0 "$PW_MANAGER_PID" 2>/dev/null; then
    pw_say "wireplumber did not come up (waited up to $seconds s): $(tail -n 3 "$PW_DIR/wireplumber.log")"
    pw_stop
    return 1
  fi
  export XDG_RUNTIME_DIR=$PW_DIR/runtime PIPEWIRE_RUNTIME_DIR=$PW_DIR/runtime PIPEWIRE_REMOTE=pipewire-0
}

# pw_devices: the display names of the Video/Source devices GStreamer finds, one a line.
pw_devices() {
  # The monitor may abort on its way out; what it printed before stands.
  { pw_env timeout 10 gst-device-monitor-1.0 Video/Source 2>/dev/null || true; } |
    sed -n 's/^\tname  : //p'
}

# pw_listed NAME: whether GStreamer lists a camera of that name.
pw_listed() { pw_devices | grep -qxF "$1"; }

# pw_colour_value "R G B": videotestsrc's ARGB foreground colour.
pw_colour_value() {
  local r g b
  read -r r g b <<<"$1"
  printf '0xff%02x%02x%02x' "$r" "$g" "$b"
}

# pw_publish NAME "R G B" [raw|jpeg] [SECONDS]: publishes a 1280x720 camera showing one solid
# colour, as raw YUY2 or as MJPEG only, and waits (10 s by default) until GStreamer lists it.
# Sets PW_PID to the publisher's process.
pw_publish() {
  local name=$1 colour=$2 kind=${3:-raw} seconds=${4:-10} caps source
  source="videotestsrc is-live=true pattern=solid-color foreground-color=$(pw_colour_value "$colour")"
  local raw="video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1"
  case $kind in
    # Frames from a pool of their own: with pipewiresink's pool the raw camera stalls once its
    # first consumer has gone.
    raw) caps="$raw ! identity drop-allocation=true" ;;
    jpeg) caps="$raw ! jpegenc ! image/jpeg,width=1280,height=720,framerate=30/1" ;;
    *) pw_say "pw_publish: '$kind' is neither raw nor jpeg"; return 1 ;;
  esac
  # shellcheck disable=SC2086 # the description is split into gst-launch's words on purpose
  pw_spawn "$PW_DIR/publisher-$name.log" gst-launch-1.0 -q $source ! $caps ! pipewiresink mode=provide \
    "stream-properties=props,media.class=Video/Source,node.name=$name,node.description=$name"
  PW_PID=$PW_SPAWNED
  PW_PUBLISHERS+=("$PW_PID")
  wait_for "$seconds" pw_listed "$name" && return 0
  pw_say "camera '$name' was not listed within $seconds s: $(tail -n 3 "$PW_DIR/publisher-$name.log")"
  return 1
}

# pw_unpublish PID: ends one publisher, stopped or not; its camera leaves the session.
pw_unpublish() {
  kill -CONT "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
  pw_end_of "$1"
}

# pw_stop: ends the publishers, the session manager and the daemon, stopped or not, and leaves
# the session's folder to the caller: its logs tell what happened.
pw_stop() {
  local pid
  for pid in "${PW_PUBLISHERS[@]}" "$PW_MANAGER_PID" "$PW_DAEMON_PID"; do
    [ -n "$pid" ] || continue
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${PW_PUBLISHERS[@]}" "$PW_MANAGER_PID" "$PW_DAEMON_PID"; do
    [ -z "$pid" ] || pw_end_of "$pid"
  done
  PW_PUBLISHERS=()
  PW_MANAGER_PID=
  PW_DAEMON_PID=
}

pw_gone() { ! kill -0 "$1" 2>/dev/null; }

# pw_end_of PID: gives a process this shell started 5 s to end, then kills it.
pw_end_of() {
  wait_for 5 pw_gone "$1" || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
