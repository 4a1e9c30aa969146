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
# The program in an installed layout under $work whose log.yaml logs
# everything, so a whole run can be checked at debug level; sets $kiosk_bin.
install_debug_layout() {  # install_debug_layout <build-dir>
  local prefix=$work/prefix
  mkdir -p "$prefix/bin" "$prefix/share/kestro-attend" "$prefix/lib/kestro-attend"
  cp "$1/src/kestro-attend" "$prefix/bin/"
  cp "$1"/lib/kestro-attend/*.so "$prefix/lib/kestro-attend/"
  cp -r "$(dirname "${BASH_SOURCE[0]}")/../../resources" "$prefix/share/kestro-attend/resources"
  sed -i 's/^level: .*/level: debug/' "$prefix/share/kestro-attend/resources/log.yaml"
  kiosk_bin=$prefix/bin/kestro-attend
}
