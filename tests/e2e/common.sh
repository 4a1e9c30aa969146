# Sourced by the end-to-end scripts: a scratch folder ($work) removed on exit
# with the processes listed in $pids (ended with KILL_SIGNAL when set, else
# SIGTERM), and a poll.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -"${KILL_SIGNAL:-TERM}" "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
wait_for() {  # wait_for <seconds> <command...>
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
