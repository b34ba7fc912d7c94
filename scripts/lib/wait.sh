# The one bounded wait the script libraries share. Sourced, not run.

# Under emulation each program started costs a fraction of a second, so the wait starts none:
# its clock is bash's own (microseconds, whatever the locale's decimal mark), and its pause a
# read that times out on a FIFO no one writes to, held open both ways (sleep where no FIFO can
# be made).
if [ -z "${WAIT_PAUSE_FD:-}" ]; then
  WAIT_FIFO=$(mktemp -u) && mkfifo -m 600 "$WAIT_FIFO" 2>/dev/null &&
    exec {WAIT_PAUSE_FD}<>"$WAIT_FIFO"
  rm -f "$WAIT_FIFO"
fi

# wait_pause: a tenth of a second.
wait_pause() {
  if [ -n "${WAIT_PAUSE_FD:-}" ]; then
    read -rt 0.1 -u "$WAIT_PAUSE_FD" _ || true
  else
    sleep 0.1
  fi
}

# wait_for SECONDS COMMAND...: retries the command every 0.1 s until it succeeds or time is up.
wait_for() {
  local deadline=$((${EPOCHREALTIME/[.,]/} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/[.,]/}" -lt "$deadline" ] || return 1
    wait_pause
  done
}
