# The one bounded wait the script libraries share. Sourced, not run.

# wait_for SECONDS COMMAND...: retries the command every 0.1 s until it succeeds or time is up.
# The clock is bash's own (microseconds, whatever the locale's decimal mark): a date process a
# try costs a fraction of a second under emulation.
wait_for() {
  local deadline=$((${EPOCHREALTIME/[.,]/} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/[.,]/}" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
