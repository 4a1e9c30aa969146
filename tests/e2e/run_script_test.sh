#!/usr/bin/env bash
# The demo script on a machine without a display: Ctrl+C (SIGINT to its
# foreground process group, as a terminal sends it) stops the kiosk first,
# in its orderly way, then the simulator and the Xvfb it started; SIGTERM
# to the script does the same; a second run starts again.
#
#   run_script_test.sh <build-dir>
set -u
build=$(realpath "$1")
. "$(dirname "$0")/common.sh"
on_failure() { tail -n 30 "$work/run.log" 2>/dev/null; }
root=$(cd "$(dirname "$0")/../.." && pwd)
export HOME=$work/home KESTRO_SIM_DIR=$work/sim KESTRO_BUILD_DIR=$build KESTRO_DISCOVERY_ADDRESS=127.0.0.1
mkdir -p "$HOME"
# One run of the script in a terminal of its own (script(1) gives it one, with
# the script in the foreground); $run_pid is the terminal's process.
start_run() {
  : > "$work/run.log"
  (cd "$root" && exec setsid script -qfec "env -u DISPLAY -u WAYLAND_DISPLAY scripts/run --no-build" \
    "$work/run.log" > /dev/null 2>&1) &
  run_pid=$!
  pids+=($run_pid)
  wait_for 30 grep -q "Loading session file" "$work/run.log" || fail "the kiosk did not start"
  kiosk=$(pgrep -f "^$build/src/kestro-attend$|^build/src/kestro-attend$" -n) || fail "no kiosk process"
  sim=$(pgrep -f "attendance-sim --dir $KESTRO_SIM_DIR" -n) || fail "no simulator process"
  display=$(grep -o "Xvfb on :[0-9]*" "$work/run.log" | head -1 | cut -d: -f2)
  xvfb=$(pgrep -f "^Xvfb :$display " -n) || fail "no Xvfb process"
}
# stop_order: polls until all three have ended; fails when one went while
# one before it in the order kiosk, simulator, Xvfb was still running.
stop_order() {  # stop_order <what was sent>
  local k s x
  for _ in $(seq 1000); do
    kill -0 "$kiosk" 2>/dev/null && k=1 || k=0
    kill -0 "$sim" 2>/dev/null && s=1 || s=0
    kill -0 "$xvfb" 2>/dev/null && x=1 || x=0
    [ $s = 0 ] && [ $k = 1 ] && fail "after $1 the simulator ended while the kiosk ran"
    [ $x = 0 ] && [ $((k + s)) -gt 0 ] && fail "after $1 Xvfb ended while the kiosk or the simulator ran"
    [ $((k + s + x)) = 0 ] && return 0
    sleep 0.01
  done
  fail "after $1 kiosk $k, simulator $s, Xvfb $x still running"
}

start_run
kill -INT -- "-$(ps -o pgid= -p "$kiosk" | tr -d ' ')"
stop_order Ctrl+C
grep -q "Signal 2 received: closing" "$work/run.log" || fail "the kiosk did not stop in its orderly way"
wait "$run_pid" 2>/dev/null
echo "Ctrl+C: the kiosk stopped first, then the simulator, then Xvfb"

start_run
kill -TERM "$(pgrep -f "^bash scripts/run --no-build" -n)"
stop_order SIGTERM
grep -q "Signal 15 received: closing" "$work/run.log" || fail "SIGTERM did not reach the kiosk"
echo "SIGTERM to the script: the same order; the second run had started"
