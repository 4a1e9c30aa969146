#!/usr/bin/env bash
# The real program under Xvfb (no window manager, a real X keyboard) against a
# simulator that behaves as servers in the field do: it restarts, forgets the
# tokens it issued, refuses one request, loses a reply after doing the work,
# holds a reply, and goes away right after answering. What the simulator
# recorded (its events.jsonl, kept across its restarts) must show each punch
# exactly once.
#
#   field_test.sh <build-dir>
set -u
build=$1
KILL_SIGNAL=KILL
. "$(dirname "$0")/common.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "SKIP: needs the test command's keyring"; exit 0; }

kiosk_environment
export KESTRO_FACE_GUIDANCE=0 KESTRO_ENROL_FILE=$work/enrol KESTRO_OFFLINE_PUNCHES=1
start_xvfb 221 260 || fail "Xvfb did not start"

port=$((20000 + RANDOM % 12000))
start_sim() {
  start_simulator "$build" --keep-tokens || fail "simulator did not start: $(cat "$work/sim.log")"
}
stop_sim() { kill -TERM "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; }
sim="https://127.0.0.1:$port"
simctl() { curl -sf --cacert "$work/sim/ca.pem" "$@" >/dev/null; }
fault() { simctl -X POST -d "$1" "$sim/_sim/fault" || fail "fault $1 not taken"; }
verdicts() { simctl -X POST -d "$1" "$sim/_sim/verdicts" || fail "verdicts $1 not taken"; }
recorded() { [ -f "$work/sim/events.jsonl" ] && wc -l < "$work/sim/events.jsonl" || echo 0; }
count() { grep -c -- "$1" "$work/kiosk.err"; }
export KESTRO_CA_BUNDLE=$work/sim/ca.pem
export KESTRO_CAMERA='videotestsrc is-live=true ! video/x-raw,format=BGR,width=640,height=360,framerate=15/1 ! appsink'
data=$HOME/.local/share/KestroAttend
install_debug_layout "$build"
start_kiosk() {
  # Should the X server be gone when the kiosk starts again after its
  # SIGKILL, say so, and give it a new one, as a kiosk PC's display manager
  # would.
  if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    echo "note: the X server on $DISPLAY had gone; starting a new one. Its last words:"
    tail -n 5 "$work/xvfb.log"
    start_xvfb 221 260 || fail "Xvfb did not start again"
  fi
  start_kiosk_window || fail "no kiosk window"
}
punch_files() { find "$data/outbox" -name '*.punch' 2>/dev/null | wc -l; }
# Punches set aside as unconfirmed (may have been recorded), and those still to send.
unconfirmed_files() { find "$data/outbox" -name '*.unconfirmed' 2>/dev/null | wc -l; }
waiting_files() { echo $(( $(punch_files) - $(unconfirmed_files) )); }
# A key as a person presses it: the window has the keyboard (no window
# manager gives it), the key goes down, and up <seconds> later.
press() {  # press <key> <seconds>
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

start_sim
printf '24681357,%s\n' "$sim" > "$KESTRO_ENROL_FILE"
chmod 600 "$KESTRO_ENROL_FILE"
start_kiosk
wait_for 20 grep -q '"registered": true' "$data/session_json.dat" 2>/dev/null || fail "enrolment did not register"
wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "no heartbeat"
wait_for 10 grep -q "Creating Image" "$work/kiosk.err" || fail "no camera picture"
verdicts '["CHECKIN:alice"]'

# 1. A key held for seconds is one punch: the X server repeats it (release and
#    press pairs) the whole time, and the server answers at once.
xset -display "$DISPLAY" r on r rate 660 25 2>/dev/null
for key in space space space Return space; do
  before=$(recorded)
  press "$key" 3
  wait_for 10 sh -c "[ \$(wc -l < '$work/sim/events.jsonl') -gt $before ]" || fail "$key held: no punch"
  sleep 1.5
  [ "$(recorded)" = $((before + 1)) ] || fail "$key held for 3 s: $(( $(recorded) - before )) punches"
done
echo "held keys: one punch per press (5 presses of 3 s)"

# 2. Recorded, then the server goes away before the photo: the person gets the
#    card, nothing is kept, nothing is sent again.
verdicts '["CHECKIN:carol"]'
fault '{"path": "/api/device/v5/registerevent", "action": "exit"}'
before=$(recorded) cards=$(count "Callback thread")
press space 0.1
wait_for 10 sh -c "[ \$(grep -c 'Callback thread' '$work/kiosk.err') -gt $cards ]" || fail "no card for a recorded punch"
wait "$sim_pid" 2>/dev/null
grep -q "No photo for the recorded punch of carol" "$work/kiosk.err" || fail "the missing photo is not logged"
[ "$(recorded)" = $((before + 1)) ] || fail "the punch was not recorded once"
[ "$(count 'is kept until the server is back')" = 0 ] || fail "a recorded punch was kept"
[ "$(punch_files)" = 0 ] || fail "a recorded punch is in the outbox"

# 3. Back, having forgotten the tokens it issued (revoked): the held token is
#    refused once, a new one obtained, the punch recorded.
start_sim
verdicts '["CHECKIN:alice"]'
simctl -X POST "$sim/_sim/forget-tokens" || fail "tokens not forgotten"
before=$(recorded) cards=$(count "Callback thread")
press space 0.1
wait_for 10 sh -c "[ \$(grep -c 'Callback thread' '$work/kiosk.err') -gt $cards ]" || fail "no card after the tokens were forgotten"
grep -q "The server refused the held access token" "$work/kiosk.err" || fail "the refused token is not logged"
[ "$(recorded)" = $((before + 1)) ] || fail "not recorded once after the tokens were forgotten"

# 4. A short outage between two heartbeats, nobody at the door after it: the
#    kept punches go on their own, in capture order.
stop_sim
for n in 1 2; do
  sleep 1.1
  press space 0.1
  wait_for 15 sh -c "[ \$(grep -c 'is kept until the server is back' '$work/kiosk.err') -ge $n ]" || fail "capture $n was not kept"
done
mapfile -t kept < <(sed -n 's/.*The punch of \(.*\) is kept until the server is back.*/\1/p' "$work/kiosk.err")
before=$(recorded)
start_sim
wait_for 45 sh -c "[ \$(wc -l < '$work/sim/events.jsonl') -ge $((before + 2)) ]" || fail "the kept punches did not go on their own"
tail -n 2 "$work/sim/events.jsonl" | python3 -c '
import json, sys
times = [json.loads(l)["time"] for l in sys.stdin]
assert times == sys.argv[1:], (times, sys.argv[1:])' "${kept[@]}" || fail "kept punches out of order"
wait_for 5 sh -c "[ \$(find '$data/outbox' -name '*.punch' | wc -l) = 0 ]" || fail "punches left in the outbox"

# 5. Three kept; the server refuses the first for good and loses its answer to
#    the second after recording it: the first leaves with a warning and never
#    holds the others, the second is set aside as unconfirmed (never sent
#    again by itself, not deleted), the third goes.
stop_sim
for n in 1 2 3; do
  sleep 1.1
  press space 0.1
  wait_for 15 sh -c "[ \$(grep -c 'is kept until the server is back' '$work/kiosk.err') -ge $((n + 2)) ]" || fail "capture $n was not kept"
done
mapfile -t kept < <(sed -n 's/.*The punch of \(.*\) is kept until the server is back.*/\1/p' "$work/kiosk.err" | tail -n 3)
before=$(recorded)
start_sim
fault '{"path": "/api/device/v5/registerevent", "action": "refuse", "status": 400}'
fault '{"path": "/api/device/v5/registerevent", "action": "lose"}'
wait_for 45 sh -c "[ \$(find '$data/outbox' -name '*.punch' | wc -l) = 1 ]" || fail "the outbox did not empty"
[ "$(unconfirmed_files)" = 1 ] || fail "the punch whose answer was lost is not set aside"
grep -q "The server refused the kept punch of ${kept[0]} (HTTP status 400): deleted" "$work/kiosk.err" ||
  fail "the refused punch is not logged"
grep -q "The punch of ${kept[1]} may have been recorded (.*): set aside as unconfirmed" "$work/kiosk.err" ||
  fail "the punch whose answer was lost is not logged"
sleep 8  # a punch sent again would arrive within the first back-off
tail -n +$((before + 1)) "$work/sim/events.jsonl" | python3 -c '
import json, sys
times = [json.loads(l)["time"] for l in sys.stdin]
assert times == sys.argv[1:], (times, sys.argv[1:])' "${kept[1]}" "${kept[2]}" ||
  fail "arrivals after a refusal and a lost answer"

# 6. The kiosk killed while the server holds its answer to a kept punch: the
#    server has it, the kiosk finds it in flight at start, sets it aside as
#    unconfirmed and never sends it again by itself.
stop_sim
sleep 1.1
press space 0.1
wait_for 15 sh -c "[ \$(grep -c 'is kept until the server is back' '$work/kiosk.err') -ge 6 ]" || fail "the capture was not kept"
before=$(recorded)
start_sim
fault '{"path": "/api/device/v5/registerevent", "action": "hold", "hold_ms": 20000}'
wait_for 45 grep -q "fault hold" "$work/sim.log" || fail "the kept punch was not sent"
kill -KILL "$kiosk_pid"; wait "$kiosk_pid" 2>/dev/null
[ "$(recorded)" = $((before + 1)) ] || fail "the held punch was not recorded"
start_kiosk
wait_for 15 grep -q "may have been recorded (its sending was cut short)" "$work/kiosk.err" ||
  fail "the punch in flight at the kill is not reported"
[ "$(waiting_files)" = 0 ] || fail "the punch in flight at the kill waits to be sent again"
[ "$(unconfirmed_files)" = 2 ] || fail "the punch in flight at the kill is not set aside"
sleep 8
[ "$(recorded)" = $((before + 1)) ] || fail "the punch in flight at the kill was sent again"

# 7. One kiosk per data folder.
"$kiosk_bin" > /dev/null 2> "$work/second.err"
status=$?
[ "$status" -ne 0 ] || fail "a second kiosk on the same data folder started"
grep -q "^Another kiosk is running on $data: this one stops$" "$work/second.err" ||
  fail "the second kiosk did not say why: $(cat "$work/second.err")"
kill -0 "$kiosk_pid" || fail "the first kiosk went"
echo "field: held keys, a server that went away, forgot its tokens, refused, lost an answer and held one; each punch recorded once"
