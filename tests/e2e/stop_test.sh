#!/usr/bin/env bash
# Stopping the real program, under Xvfb against the simulator: SIGTERM ends it
# in order (as a confirmed close does); and once Re-Register is confirmed, the
# kiosk never starts registered again, whether SIGTERM or a confirmed close
# request ends it while the server holds the unregister call.
#
#   stop_test.sh <build-dir>
set -u
build=$1
KILL_SIGNAL=KILL
. "$(dirname "$0")/common.sh"
on_failure() {
  [ -n "${SHOTS:-}" ] && import -display "$DISPLAY" -window root "$SHOTS/stop-failure.png" 2>/dev/null
}

kiosk_environment
export KESTRO_FACE_GUIDANCE=0 KESTRO_ENROL_FILE=$work/enrol
start_xvfb 140 180 || fail "Xvfb did not start"

port=$((20000 + RANDOM % 12000))
"$build/tools/attendance-sim" --dir "$work/sim" --port "$port" --token 24681357 --discovery-port $((port + 1)) \
  > "$work/sim.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q "Registration token" "$work/sim.log" || fail "simulator did not start: $(cat "$work/sim.log")"
sim="https://127.0.0.1:$port"
simctl() { curl -sf --cacert "$work/sim/ca.pem" "$@"; }
export KESTRO_CA_BUNDLE=$work/sim/ca.pem
export KESTRO_CAMERA='videotestsrc is-live=true ! video/x-raw,format=BGR,width=640,height=360,framerate=15/1 ! appsink'
session=$HOME/.local/share/KestroAttend/session_json.dat

start_kiosk() {
  : > "$work/kiosk.err"
  "$build/src/kestro-attend" > /dev/null 2>> "$work/kiosk.err" &
  kiosk_pid=$!
  pids+=($kiosk_pid)
  wait_for 10 xdotool search --name "^Kestro Attend$" >/dev/null || fail "no kiosk window"
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
answer_yes() {  # answer_yes <dialog title>
  wait_for 10 xdotool search --name "^$1\$" >/dev/null || fail "no $1 question"
  sleep 0.3
  question_yes_point "$1" || fail "no $1 question"
  click "$YES_X" "$YES_Y"
}
gone_within() {  # gone_within <seconds>: the kiosk has ended, its status in $status
  wait_for "$1" sh -c "! kill -0 $kiosk_pid 2>/dev/null" || return 1
  wait "$kiosk_pid"; status=$?
}

# 1. SIGTERM on a working kiosk: the orderly exit, status 0.
printf '24681357,%s\n' "$sim" > "$KESTRO_ENROL_FILE"
chmod 600 "$KESTRO_ENROL_FILE"
start_kiosk
wait_for 20 grep -q '"registered": true' "$session" 2>/dev/null || fail "enrolment did not register"
wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "no heartbeat"
kill -TERM "$kiosk_pid"
gone_within 10 || fail "SIGTERM did not end the kiosk"
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
grep -q "Signal 15 received: closing" "$work/kiosk.err" || fail "SIGTERM not handled"
grep -q "CameraPreviewPanel dispose" "$work/kiosk.err" || fail "the screen was not disposed"
grep -q "App Closed" "$work/kiosk.err" || fail "no orderly exit"
grep -q '"registered": true' "$session" || fail "a plain stop unregistered the kiosk"

# 2. Re-Register confirmed, the server holding the call, then SIGTERM or a
# confirmed close request: the kiosk ends within its bounded exit, unregistered.
for stop in sigterm close; do
  if [ "$stop" = close ]; then
    printf '24681357,%s\n' "$sim" > "$KESTRO_ENROL_FILE"
    chmod 600 "$KESTRO_ENROL_FILE"
  fi
  start_kiosk
  wait_for 20 grep -q '"registered": true' "$session" || fail "$stop: not registered"
  wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "$stop: no heartbeat"
  simctl -X POST "$sim/_sim/clear" >/dev/null
  simctl -X POST -d '{"mode": "slow", "delay_ms": 60000}' "$sim/_sim/mode" >/dev/null
  click 936 46
  answer_yes "Re-Register"
  unregister_sent() { simctl "$sim/_sim/requests" | grep -q /unregister; }
  wait_for 10 unregister_sent || fail "$stop: the unregister call did not reach the simulator"
  grep -q '"registered": true' "$session" || fail "$stop: unregistered before the call ended"
  started=$(date +%s)
  if [ "$stop" = sigterm ]; then
    kill -TERM "$kiosk_pid"
  else
    "$build/tools/x11-close-request" "Kestro Attend" || fail "no close request sent"
    answer_yes "Exit\\?"
  fi
  gone_within 20 || fail "$stop: the kiosk did not end"
  took=$(( $(date +%s) - started ))
  [ "$took" -le 12 ] || fail "$stop: the exit took $took s"
  grep -q '"registered": false' "$session" || fail "$stop: the kiosk stays registered"
  grep -q "Unregistering cut short by the exit" "$work/kiosk.err" || fail "$stop: no log line"
  simctl -X POST -d '{"mode": "normal"}' "$sim/_sim/mode" >/dev/null
  echo "stop: $stop during a held unregister: gone after ${took} s, unregistered"
done
# 3. The display goes away (an X server crash): the kiosk ends within 5 s
# with a non-zero status, for the service manager to start it again; a kiosk
# started before its display waits for it, and shows once it is up.
printf '24681357,%s\n' "$sim" > "$KESTRO_ENROL_FILE"
chmod 600 "$KESTRO_ENROL_FILE"
start_kiosk
wait_for 20 grep -q '"registered": true' "$session" || fail "display: not registered"
wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "display: no heartbeat"
kill -TERM "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
gone_within 5 || fail "the kiosk outlived its display by more than 5 s"
[ "$status" != 0 ] || fail "exit status 0 after the display went away"
grep -q "The display went away: the kiosk stops" "$work/kiosk.err" || fail "no log line for the display"
: > "$work/kiosk.err"
"$build/src/kestro-attend" > /dev/null 2>> "$work/kiosk.err" &
kiosk_pid=$!
pids+=($kiosk_pid)
wait_for 10 grep -q "Waiting for the display" "$work/kiosk.err" || fail "no wait for the display"
kill -0 "$kiosk_pid" 2>/dev/null || fail "a kiosk started before its display stopped"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp -noreset >>"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 20 xdotool search --name "^Kestro Attend$" >/dev/null || fail "no window once the display was up"
echo "stop: the display went away: gone with status $status; a kiosk started before its display showed"
echo "stop: 1 passed, 0 failed"
