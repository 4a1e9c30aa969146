#!/usr/bin/env bash
# The whole program as an operator and an employee use it, under Xvfb, against
# the attendance-server simulator: first start, registration with a typed
# token and a searched server, heartbeat, captures, restart with the
# credentials from the keyring, Re-Register. Screenshots go to $SHOTS.
#
#   kiosk_e2e.sh <build-dir>
set -u
build=$1
SHOTS=${SHOTS:-$build/e2e-screenshots}
. "$(dirname "$0")/common.sh"
mkdir -p "$SHOTS"
on_failure() { shot failure; }
shot() { import -display "$DISPLAY" -window root "$SHOTS/$1.png" 2>/dev/null; }

# The restart step reads the credentials back from the keyring that scripts/test starts.
[ -n "${KESTRO_TEST_KEYRING:-}" ] || fail "needs the keyring that scripts/test starts; run it through scripts/test"

kiosk_environment

# A display of our own.
start_xvfb 90 130 || fail "Xvfb did not start"
sleep 0.5

# The simulator on a free port; the discovery responder on its usual one.
port=$((20000 + RANDOM % 12000))
"$build/tools/attendance-sim" --dir "$work/sim" --port "$port" --token 24681357 --assign group \
  > "$work/sim.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q "Registration token" "$work/sim.log" || fail "simulator did not start: $(cat "$work/sim.log")"
sim="https://127.0.0.1:$port"
simctl() { curl -sf --cacert "$work/sim/ca.pem" "$@"; }
requests() { simctl "$sim/_sim/requests"; }

export KESTRO_CA_BUNDLE=$work/sim/ca.pem
export KESTRO_CAMERA='videotestsrc is-live=true pattern=ball ! video/x-raw,format=BGR,width=1280,height=720,framerate=30/1 ! appsink'
# The whole run is checked for secrets at debug level.
install_debug_layout "$build"
start_kiosk() {
  "$kiosk_bin" >> "$work/kiosk.out" 2>> "$work/kiosk.err" &
  kiosk_pid=$!
  pids+=($kiosk_pid)
  wait_for 10 xdotool search --name "^Kestro Attend$" >/dev/null || fail "no kiosk window"
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }

# 1. First start: splash, then the registration screen.
start_kiosk
sleep 1.5
shot 01-splash
grep -q "No file found!" "$work/kiosk.err" || fail "first start found a session file"
sleep 3.5
shot 02-token-view

# 2. Token typed, Continue, server searched, Continue.
click 500 392
xdotool type --delay 20 24681357
click 500 452
shot 03-url-view
click 660 363
sleep 2.6
shot 04-server-found
grep -q "received message: b'Kestro5_$port' 127.0.0.1" "$work/kiosk.err" || fail "the search did not find the simulator"
click 500 406
wait_for 10 grep -q '"registered": true' "$HOME/.local/share/KestroAttend/session_json.dat" \
  || fail "not registered"
session=$HOME/.local/share/KestroAttend/session_json.dat
python3 - "$session" "$port" <<'PY' || fail "session file"
import json, sys
s = json.load(open(sys.argv[1]))
assert list(s) == ["standalone", "device_view", "server_url", "device_code", "registered", "device_settings"], list(s)
assert s["server_url"] == "https://127.0.0.1:" + sys.argv[2], s["server_url"]
assert list(s["device_view"]) == ["device", "deviceSettings"], list(s["device_view"])
assert s["standalone"] is False
PY
grep -q "device-" "$session" && fail "device credentials in the session file"

# 3. The heartbeat marks the footer Online.
wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "no heartbeat"
sleep 0.5
shot 05-attendance-online

# 4. A check-in, then a refusal with its toast (once the camera's pictures come).
wait_for 10 grep -q "Creating Image" "$work/kiosk.err" || fail "no camera picture"
simctl -X POST -d '["CHECKIN:alice", "NO_MATCH_FOUND"]' "$sim/_sim/verdicts" >/dev/null
click 500 496
wait_for 20 grep -q "Callback thread" "$work/kiosk.err" || fail "no check-in card"
sleep 0.3
shot 06-check-in-card
click 500 496
wait_for 20 grep -qx "NO_MATCH_FOUND" "$work/kiosk.out" || fail "refusal not printed"
sleep 0.3
shot 07-refused-toast

requests > "$work/requests.json" || fail "no request log"
python3 - "$work/requests.json" <<'PY' || fail "requests seen by the simulator"
import base64, json, sys
reqs = json.load(open(sys.argv[1]))
def hdr(r, name):
    return [v for k, v in r["headers"] if k.lower() == name.lower()]
tok = [r for r in reqs if r["path"].endswith("/oauth/token")]
reg = tok[0]
assert reg["query"] == "grant_type=password&username=24681357&password=24681357", reg["query"]
assert hdr(reg, "Authorization") == ["Basic " + base64.b64encode(b"kiosk_onboarder:").decode()]
dev = [r for r in reqs if r["path"] == "/api/device/v5"]
first = json.loads(dev[0]["body"])
assert list(first)[:3] == ["registered", "assignedGroup", "assignedUser"], list(first)
assert first["peripherals"][0]["peripheralType"] == "FACE"
device_tok = tok[1]
assert hdr(device_tok, "Authorization") == ["Basic " + base64.b64encode(b"tavlum:").decode()]
assert device_tok["body"].startswith("grant_type=password&username=device-"), device_tok["body"]
events = [r for r in reqs if r["path"].endswith("/registerevent")]
assert len(events) == 2, len(events)
body = json.loads(events[0]["body"])
assert list(body) == ["time", "timezone", "lat", "lon", "address", "bypass", "eventType", "registerEventIdData"], list(body)
raw = base64.b64decode(body["registerEventIdData"][0]["rawData"])
assert raw[:2] == b"\xff\xd8", "not a JPEG"
assert [h for h in hdr(events[0], "Authorization")][0].startswith("Bearer dev-")
assert any("/person/alice/thumbnail" in r["path"] for r in reqs)
PY

# 5. Restart: straight to the attendance screen, credentials from the keyring.
kill "$kiosk_pid"; wait "$kiosk_pid" 2>/dev/null
mv "$work/kiosk.err" "$work/kiosk-first.err"
mv "$work/kiosk.out" "$work/kiosk-first.out"
simctl -X POST "$sim/_sim/clear" >/dev/null
start_kiosk
sleep 5.5
grep -q "No file found!" "$work/kiosk.err" && fail "restart lost the session file"
wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "no heartbeat after restart (credentials lost?)"
shot 08-restarted

# 6. Re-Register, answered Yes, while a slow server still holds a capture:
# back to the registration screen, no card, no crash.
simctl -X POST -d '["CHECKIN:alice"]' "$sim/_sim/verdicts" >/dev/null
# The event's answer takes 8 s; the unregister call is answered at once.
simctl -X POST -d '{"mode": "slow", "delay_ms": 8000}' "$sim/_sim/mode" >/dev/null
cards_before=$(grep -c "Callback thread" "$work/kiosk.err" || true)
click 500 496
captured_at=$(date +%s)
event_sent() { requests | grep -q /registerevent; }
wait_for 10 event_sent || fail "the capture did not reach the simulator"
simctl -X POST -d '{"mode": "normal"}' "$sim/_sim/mode" >/dev/null
click 936 46
wait_for 20 xdotool search --name "^Re-Register$" >/dev/null || fail "no Re-Register question"
question_yes_point "Re-Register" || fail "no Re-Register question"
shot 09-re-register-question
click "$YES_X" "$YES_Y"
wait_for 10 grep -q '"registered": false' "$session" || fail "not unregistered"
grep -q "Successfully unregistered!" "$work/kiosk.err" || fail "unregister call not successful"
# Until the event's answer has come and gone.
while [ $(( $(date +%s) - captured_at )) -lt 10 ]; do sleep 0.5; done
kill -0 "$kiosk_pid" || fail "the kiosk ended during Re-Register"
[ "$(grep -c "Callback thread" "$work/kiosk.err" || true)" = "$cards_before" ] \
  || fail "a card reached a screen that had gone"
shot 10-registration-again
requests | grep -q '/api/device/v5/unregister' || fail "no unregister request"

# 7. A registration under way with a server that does not answer for a
# minute; the close button asks first, and after Yes the kiosk ends within
# seconds all the same.
click 500 392
xdotool type --delay 20 24681357
click 500 452
click 660 363
sleep 2.6
simctl -X POST -d '{"mode": "slow", "delay_ms": 60000}' "$sim/_sim/mode" >/dev/null
requests > "$work/requests-before-close.json"
simctl -X POST "$sim/_sim/clear" >/dev/null
click 500 406
token_sent() { requests | grep -q /oauth/token; }
wait_for 10 token_sent || fail "the registration did not reach the simulator"
"$build/tools/x11-close-request" "Kestro Attend" || fail "no close request sent"
wait_for 10 xdotool search --name "^Exit\?$" >/dev/null || fail "no close question"
sleep 0.3
shot 11-close-question
kill -0 "$kiosk_pid" || fail "closed without asking"
question_yes_point "Exit\?" || fail "no close question"
click "$YES_X" "$YES_Y"
closed_at=$(date +%s)
wait_for 10 sh -c "! kill -0 $kiosk_pid 2>/dev/null" || fail "the kiosk did not end after Yes"
[ $(( $(date +%s) - closed_at )) -le 6 ] || fail "the kiosk took too long to end"
wait "$kiosk_pid" 2>/dev/null
simctl -X POST -d '{"mode": "normal"}' "$sim/_sim/mode" >/dev/null
# No secret at any level: the registration token, the access tokens, the device password.
grep -q "debug" "$work/kiosk-first.err" || fail "the run did not log at debug level"
requests > "$work/requests.json"
secrets=$(python3 - "$work/requests-before-close.json" "$work/requests.json" <<'PY'
import json, sys, urllib.parse
reqs = [r for f in sys.argv[1:] for r in json.load(open(f))]
out = {"24681357"}
for r in reqs:
    for k, v in r["headers"]:
        if k.lower() == "authorization" and v.startswith("Bearer "):
            out.add(v[7:])
    if r["path"].endswith("/oauth/token") and r["body"]:
        out.add(urllib.parse.parse_qs(r["body"])["password"][0])
print("\n".join(sorted(out)))
PY
)
[ "$(echo "$secrets" | wc -l)" -ge 3 ] || fail "too few secrets collected to check: $secrets"
while read -r secret; do
  grep -qF -- "$secret" "$work"/kiosk*.err "$work"/kiosk*.out && fail "a secret reached the log"
done <<< "$secrets"
echo "e2e: 1 passed, 0 failed"
