#!/usr/bin/env bash
# Punches kept while the server is out of reach, with the real program under
# Xvfb against the simulator and the Secret Service of the test command: the
# simulator stopped, three captures are kept sealed; the kiosk killed with
# SIGKILL; started again against a server whose TLS handshake stalls and
# stopped with SIGTERM there, the three stay kept, none marked as sent; the
# simulator and the kiosk started again, the three reach the server in
# capture order with their capture times; behind a proxy's 502 page a capture
# is set aside as unconfirmed and the operator resends it; the data folder
# restored from a copy taken before they went sends none of them again, and
# the operator discards them on the stopped kiosk. Nothing of a picture in
# any log line, debug included.
#
#   offline_test.sh <build-dir>
set -u
build=$1
KILL_SIGNAL=KILL
. "$(dirname "$0")/common.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "SKIP: needs the test command's keyring"; exit 0; }

kiosk_environment
export KESTRO_FACE_GUIDANCE=0 KESTRO_ENROL_FILE=$work/enrol KESTRO_OFFLINE_PUNCHES=1
start_xvfb 181 220 || fail "Xvfb did not start"

port=$((20000 + RANDOM % 12000))
start_sim() { start_simulator "$build" || fail "simulator did not start: $(cat "$work/sim.log")"; }
start_sim
sim="https://127.0.0.1:$port"
simctl() { curl -sf --cacert "$work/sim/ca.pem" "$@"; }
event_count() { simctl "$sim/_sim/events" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }
more_events_than() { [ "$(event_count)" -gt "$1" ]; }
export KESTRO_CA_BUNDLE=$work/sim/ca.pem
export KESTRO_CAMERA='videotestsrc is-live=true ! video/x-raw,format=BGR,width=640,height=360,framerate=15/1 ! appsink'
data=$HOME/.local/share/KestroAttend
install_debug_layout "$build"
start_kiosk() { start_kiosk_window || fail "no kiosk window"; }
punch_files() { find "$data/outbox" -name '*.punch' 2>/dev/null | wc -l; }

printf '24681357,%s\n' "$sim" > "$KESTRO_ENROL_FILE"
chmod 600 "$KESTRO_ENROL_FILE"
start_kiosk
wait_for 20 grep -q '"registered": true' "$data/session_json.dat" 2>/dev/null || fail "enrolment did not register"
wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "no heartbeat"
wait_for 10 grep -q "Creating Image" "$work/kiosk.err" || fail "no camera picture"

# 1. The listener closed: three captures (Space presses Capture), three sealed files.
kill -TERM "$sim_pid"; wait "$sim_pid" 2>/dev/null
for n in 1 2 3; do
  sleep 1.1  # captures a second apart: three distinct capture times
  xdotool windowactivate --sync "$window" key space 2>/dev/null || xdotool key space
  wait_for 15 sh -c "[ \$(grep -c 'is kept until the server is back' '$work/kiosk.err') -ge $n ]" ||
    fail "capture $n was not kept"
done
[ "$(punch_files)" = 3 ] || fail "$(punch_files) punch files, not 3"
[ "$(stat -c %a "$data/outbox")" = 700 ] || fail "outbox folder not owner-only"
for f in "$data"/outbox/*.punch; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f not owner-only"
  LC_ALL=C grep -q $'\xff\xd8\xff' "$f" && fail "a JPEG in the clear in $f"
  grep -q '/9j/' "$f" && fail "a Base64 JPEG in $f"
done
grep -q "Cannot connect ot server" "$work/kiosk.err" && fail "a kept punch showed the connection message"
mapfile -t kept < <(sed -n 's/.*The punch of \(.*\) is kept until the server is back.*/\1/p' "$work/kiosk.err")

# 2. Killed outright, then started against a server that accepts the
# connection and never completes TLS (the sender's and the heartbeat's
# requests hang there), and stopped as systemctl stops it: nothing was
# written, so the three stay kept, with no mark of a send.
kill -KILL "$kiosk_pid"; wait "$kiosk_pid" 2>/dev/null
cp -a "$data/outbox" "$work/outbox-copy"  # a backup, restored in part 5
"$build/tools/attendance-sim" --tarpit --port "$port" > "$work/tarpit.log" 2>&1 &
tarpit_pid=$!
pids+=($tarpit_pid)
wait_for 5 grep -q "TLS tarpit on" "$work/tarpit.log" || fail "no tarpit: $(cat "$work/tarpit.log")"
start_kiosk
wait_for 15 grep -q "holding connection 2" "$work/tarpit.log" ||
  fail "the kiosk did not reach the stalled server: $(cat "$work/tarpit.log")"
stop_started=$(date +%s%N)
kill -TERM "$kiosk_pid"
wait_for 20 sh -c "! kill -0 $kiosk_pid 2>/dev/null" || fail "SIGTERM during a stalled handshake: still running"
stop_ms=$((($(date +%s%N) - stop_started) / 1000000))
wait "$kiosk_pid"
status=$?
[ "$status" = 0 ] || fail "stopped during a stalled handshake with status $status"
[ "$(punch_files)" = 3 ] || fail "$(punch_files) punch files after the stop, not 3"
marks=$(find "$data/outbox" -name '*.sending' -o -name '*.unconfirmed' | wc -l)
[ "$marks" = 0 ] || fail "$marks send or unconfirmed marks for requests that were never written"
kill -TERM "$tarpit_pid"; wait "$tarpit_pid" 2>/dev/null

# 3. The server and the kiosk come back: the three go.
start_sim
simctl -X POST -d '["CHECKIN:alice"]' "$sim/_sim/verdicts" >/dev/null || fail "no verdicts"
start_kiosk
wait_for 30 sh -c "[ \$(grep -c 'is recorded' '$work/kiosk.err') -ge 3 ]" || fail "the kept punches were not sent"
wait_for 5 sh -c "[ \$(find '$data/outbox' -name '*.punch' | wc -l) = 0 ]" || fail "punches left in the outbox"
simctl "$sim/_sim/requests" > "$work/requests.json" || fail "no request log"
python3 - "$work/requests.json" "${kept[@]}" <<'PY' || fail "requests seen by the simulator"
import json, sys
reqs = json.load(open(sys.argv[1]))
kept = sys.argv[2:]
events = [json.loads(r["body"]) for r in reqs if r["path"].endswith("/registerevent")]
assert [e["time"] for e in events] == kept, ([e["time"] for e in events], kept)
assert all(list(e)[:2] == ["time", "timezone"] for e in events)
PY

# 4. Behind a reverse proxy during the server's maintenance (its "502 Bad
# Gateway" page): the capture may have been recorded, so it is set aside as
# unconfirmed, not deleted and not sent by itself. The operator lists it and
# resends it on the running kiosk; it is recorded once.
simctl -X POST -d '{"mode": "proxy"}' "$sim/_sim/mode" >/dev/null || fail "no proxy mode"
xdotool windowactivate --sync "$window" key space 2>/dev/null || xdotool key space
wait_for 15 grep -q "may have been recorded (HTTP status 502): set aside as unconfirmed" "$work/kiosk.err" ||
  fail "the proxy's 502 did not set the punch aside"
grep -q "502 text/html" "$work/kiosk.err" || fail "the proxy's page is not named in the log"
"$kiosk_bin" --punches > "$work/punches.txt" 2>/dev/null || fail "--punches failed"
grep -q "unconfirmed  HTTP status 502" "$work/punches.txt" || fail "--punches: $(cat "$work/punches.txt")"
simctl -X POST -d '{"mode": "normal"}' "$sim/_sim/mode" >/dev/null
events_before=$(event_count)
"$kiosk_bin" --resend-unconfirmed > "$work/resend.txt" 2>/dev/null || fail "--resend-unconfirmed failed"
grep -q "1 punch will be sent once more by the running kiosk" "$work/resend.txt" ||
  fail "--resend-unconfirmed: $(cat "$work/resend.txt")"
# Any answered call wakes the kept punches: a capture does.
xdotool windowactivate --sync "$window" key space 2>/dev/null || xdotool key space
wait_for 30 sh -c "\"$kiosk_bin\" --punches 2>/dev/null | grep -q 'No kept punches'" ||
  fail "the resent punch did not go: $("$kiosk_bin" --punches 2>/dev/null)"
events_after=$(event_count)
[ $((events_after - events_before)) = 2 ] ||
  fail "$((events_after - events_before)) events recorded, not 2 (the resent punch and the capture)"

# 5. The data folder restored from the copy taken before the three were
# sent (their ledger with it): the kiosk sets them aside as already answered
# and sends none of them; the stopped kiosk's operator lists and discards them.
kill -TERM "$kiosk_pid"; wait "$kiosk_pid" 2>/dev/null
rm -rf "$data/outbox" && cp -a "$work/outbox-copy" "$data/outbox"
events_before=$(event_count)
images_before=$(grep -c 'Creating Image' "$work/kiosk.err")
start_kiosk
wait_for 20 sh -c "[ \$(grep -c 'may have been recorded (restored, already answered)' '$work/kiosk.err') -ge 3 ]" ||
  fail "the restored punches were not set aside"
wait_for 10 sh -c "[ \$(grep -c 'Creating Image' '$work/kiosk.err') -gt $images_before ]" || fail "no camera picture after the restore"
xdotool windowactivate --sync "$window" key space 2>/dev/null || xdotool key space
wait_for 15 more_events_than "$events_before" ||
  fail "the capture after the restore was not recorded"
sleep 2  # room for a wrong send to arrive
events_after=$(event_count)
[ $((events_after - events_before)) = 1 ] ||
  fail "$((events_after - events_before)) events recorded after the restore, not 1 (the capture)"
kill -TERM "$kiosk_pid"; wait "$kiosk_pid" 2>/dev/null
"$kiosk_bin" --punches > "$work/punches.txt" 2>/dev/null || fail "--punches on a stopped kiosk failed"
[ "$(grep -c "unconfirmed  restored, already answered" "$work/punches.txt")" = 3 ] ||
  fail "--punches after the restore: $(cat "$work/punches.txt")"
"$kiosk_bin" --discard-unconfirmed > "$work/discard.txt" 2>/dev/null || fail "--discard-unconfirmed failed"
grep -q "^3 punches discarded" "$work/discard.txt" || fail "--discard-unconfirmed: $(cat "$work/discard.txt")"
"$kiosk_bin" --punches 2>/dev/null | grep -q "No kept punches" || fail "punches left after the discard"

# 6. No picture in any log line.
grep -q '/9j/' "$work/kiosk.err" && fail "a Base64 JPEG in the log"
echo "offline: 3 punches kept while the server was down, kept through a SIGTERM in a stalled TLS"
echo "offline: handshake (stopped in ${stop_ms} ms), sent in order after the restart;"
echo "offline: a proxy's 502 set one aside, the operator resent it, recorded once;"
echo "offline: the restored folder sent nothing again, its 3 punches discarded by the operator"
