#!/usr/bin/env bash
# Runs a test executable (with its arguments) as a user without rights, nobody: root passes
# every permission check, so the cases about rights only mean something this way. Skips
# (code 77) where that cannot be had.
set -euo pipefail
skip() { echo "SKIP: $*" >&2; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "not root: the test's own run is already one without rights"
command -v setpriv >/dev/null || skip "setpriv (util-linux) is not installed"
user=nobody
group=$(id -gn "$user" 2>/dev/null) || skip "there is no user $user"
as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups -- "$@"; }
as_user test -x "$1" || skip "$user may not run $1 (a folder on its path is closed to others)"

# A folder of the user's own for temporary files and a copy of GStreamer's registry, which
# the user could not update in the build folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ -z "${GST_REGISTRY:-}" ] || [ ! -e "$GST_REGISTRY" ] || cp "$GST_REGISTRY" "$scratch/registry.bin"
chown -R "$user:$group" "$scratch"
status=0
as_user env HOME="$scratch" TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch" \
  GST_REGISTRY="$scratch/registry.bin" "$@" || status=$?
exit "$status"
