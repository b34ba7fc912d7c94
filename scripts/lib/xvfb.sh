# The names bench/startup/run, tests/install/package.sh and tests/platform know, on scripts/lib/xdrive.sh.
# Sourced, not run.
. "$(dirname "${BASH_SOURCE[0]}")/xdrive.sh"

TITLE=$XD_TITLE
xvfb_start() { xd_start_xvfb; }
xvfb_stop() { xd_stop_xvfb; }
wait_window() { xd_wait_window "$@"; }
window_size() { xd_window_size "$@"; }
