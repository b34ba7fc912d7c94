# Shared by the scripts: the Debian packages the project needs, and the build.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build}

# What building the tree and running the program need (./scripts/run): the compilers and
# libraries (libx11-dev for the tests' own X helper, configured with the tree), the GStreamer
# plugins a camera's preview uses, the device monitor that looks for a camera, and for a
# machine without a display, the private Xvfb and what drives it, with fonts for the captions.
# Qt's private headers build the window test that switches accessibility on.
RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps
  libjpeg62-turbo-dev libx11-dev libfontconfig-dev
  xvfb xauth xdotool x11-utils imagemagick
  fonts-dejavu-core fonts-liberation
)

# What only the tests and the benchmarks need (./scripts/test, ./scripts/bench): gst-launch-1.0
# and the JPEG tools for references, the package checks, Weston for the platform test,
# PipeWire for the PipeWire cameras, strace and pgrep (procps) for the kill test, which
# stops the program at the very write that could cut the photo short, a session bus for
# the start-up bench, as a desktop has; qemu and what its guest of Debian's own kernel is made
# with (the kernel's image unpacked with xz, its modules indexed with kmod's depmod, a static
# init in a cpio archive) and runs (udev, and v4l2-ctl to set a driver's controls) for the
# real-driver tests; and Qt Multimedia for the peer bench's window.
TEST_PACKAGES=(
  gstreamer1.0-tools libjpeg-turbo-progs desktop-file-utils strace procps
  lintian appstream groff man-db dpkg-dev weston qt6-wayland
  pipewire pipewire-bin wireplumber gstreamer1.0-pipewire dbus-daemon
  qemu-system-x86 xz-utils kmod cpio udev v4l-utils
  qt6-multimedia-dev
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
  cmake --build "$dir" --parallel "$(nproc)"
}
