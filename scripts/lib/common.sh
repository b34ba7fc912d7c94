# Shared by the scripts: the Debian packages the project needs, and the build.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build}

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  libjpeg62-turbo-dev libjpeg-turbo-progs
  xvfb xauth xdotool x11-utils imagemagick desktop-file-utils libx11-dev
  gstreamer1.0-plugins-base-apps
  fonts-dejavu-core fonts-liberation
  lintian appstream groff man-db dpkg-dev weston qt6-wayland
  pipewire pipewire-bin wireplumber gstreamer1.0-pipewire
)

say() { printf '%s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever of the list is missing; a quick no-op when all is there.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build [build-dir] [extra cmake arguments...]
configure_and_build() {
  local dir=${1:-$BUILD}
  shift || true
  cmake -S "$ROOT" -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
  cmake --build "$dir"
}
