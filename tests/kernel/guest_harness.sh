#!/usr/bin/env bash
# The guest itself: it boots the kernel package's own kernel, whose modules modprobe finds and
# whose devices udev records; the current folder is shared writable, the rest of the root is
# not; the command's output and its status come back, a skip's 77 too.
set -euo pipefail
RUN=$(dirname "$0")/guest/run
work=$(mktemp -d "$PWD/guest_harness.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
output=$("$RUN" -- bash -c '
  set -e
  uname -r
  modprobe vivid n_devs=1 node_types=1 input_types=0
  udevadm settle
  udevadm info --query=property /dev/video0 | grep "^ID_V4L_CAPABILITIES=.*:capture:"
  echo written >here
  touch /usr/written-in-the-guest
  exit 42') || status=$?
printf '%s\n' "$output"
[ $status -ne 77 ] || exit 77
[ $status -eq 42 ] || fail "the guest's command ended with 42, the run with $status"
version=$(printf '%s\n' "$output" | sed -n 1p)
[[ $version == [0-9]*-amd64 ]] || fail "the guest's kernel is '$version'"
grep -q "^ID_V4L_CAPABILITIES=.*:capture:" <<<"$output" || fail "udev has no record of vivid's /dev/video0"
[ "$(cat here)" = written ] || fail "the current folder was not shared writable"
[ ! -e /usr/written-in-the-guest ] || { rm -f /usr/written-in-the-guest; fail "the guest wrote to the host's /usr"; }

"$RUN" -- sh -c 'exit 77' && status=0 || status=$?
[ $status -eq 77 ] || fail "a skip's 77 came back as $status"
echo "PASS: the guest ran kernel $version, loaded vivid, udev recorded it, and statuses 42 and 77 came back"
