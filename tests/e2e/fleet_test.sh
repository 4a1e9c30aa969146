#!/usr/bin/env bash
# The kiosk as a fleet's administrator and payroll see it, with the real
# program under Xvfb against the simulator: the kiosk's clock an hour ahead
# (libfaketime, the monotonic clocks left alone so that the camera and the
# timers run), its metrics file read through the real node exporter's
# textfile collector, and checked by promtool.
#   - once the server has answered, a punch carries the true time, not the
#     kiosk's clock, and the log and the metrics say how far off it is;
#   - the metrics say registered, online, the punch counted by outcome and
#     its duration, and pass promtool's checks;
#   - the simulator stopped, the metrics say offline within one heartbeat;
#     the kiosk stopped, they say so.
#
#   fleet_test.sh <build-dir>
set -u
build=$1
. "$(dirname "$0")/common.sh"
on_failure() { echo "--- metrics file"; cat "$metrics_file" 2>/dev/null; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "SKIP: needs the test command's keyring"; exit 0; }
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
[ -n "$faketime_lib" ] || fail "libfaketime is not installed (scripts/install-deps installs it)"
command -v prometheus-node-exporter >/dev/null || fail "prometheus-node-exporter is not installed"
command -v promtool >/dev/null || fail "promtool (Debian's prometheus) is not installed"

kiosk_environment
export KESTRO_FACE_GUIDANCE=0 KESTRO_ENROL_FILE=$work/enrol
mkdir -p "$work/textfile"
metrics_file=$work/textfile/kestro.prom
start_xvfb 241 280 || fail "Xvfb did not start"

port=$((20000 + RANDOM % 12000))
start_simulator "$build" || fail "simulator did not start: $(cat "$work/sim.log")"
sim="https://127.0.0.1:$port"
simctl() { curl -sf --cacert "$work/sim/ca.pem" "$@"; }
simctl -X POST -d '["CHECKIN:alice"]' "$sim/_sim/verdicts" >/dev/null || fail "no verdicts"

exporter_port=$((port + 2))
prometheus-node-exporter --web.listen-address="127.0.0.1:$exporter_port" \
  --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$work/textfile" > "$work/exporter.log" 2>&1 &
pids+=($!)
scrape() { curl -sf "http://127.0.0.1:$exporter_port/metrics"; }
wait_for 10 scrape >/dev/null || fail "the node exporter did not answer: $(cat "$work/exporter.log")"
# One sample's value as the node exporter serves it.
value() { scrape | awk -v m="$1" '$1 == m { print $2 }'; }
near() { python3 -c "import sys; sys.exit(abs(float('$1' or 'nan') - $2) > $3)"; }

export KESTRO_CA_BUNDLE=$work/sim/ca.pem KESTRO_METRICS_FILE=$metrics_file
export KESTRO_CAMERA='videotestsrc is-live=true ! video/x-raw,format=BGR,width=640,height=360,framerate=15/1 ! appsink'
data=$HOME/.local/share/KestroAttend
install_debug_layout "$build"
# The kiosk alone lives an hour ahead.
cat > "$work/kiosk-an-hour-ahead" <<SH
#!/bin/sh
LD_PRELOAD=$faketime_lib FAKETIME=+1h FAKETIME_DONT_FAKE_MONOTONIC=1 exec "$kiosk_bin"
SH
chmod +x "$work/kiosk-an-hour-ahead"
kiosk_bin=$work/kiosk-an-hour-ahead

printf '24681357,%s\n' "$sim" > "$KESTRO_ENROL_FILE"
chmod 600 "$KESTRO_ENROL_FILE"
start_kiosk_window || fail "no kiosk window"
wait_for 20 grep -q '"registered": true' "$data/session_json.dat" 2>/dev/null || fail "enrolment did not register"
wait_for 15 grep -q "Updates from server" "$work/kiosk.err" || fail "no heartbeat"
wait_for 10 grep -q "Creating Image" "$work/kiosk.err" || fail "no camera picture"

# 1. The clock: the log says how far off it is; a punch carries the true time.
xdotool windowactivate --sync "$window" key space 2>/dev/null || xdotool key space
wait_for 15 grep -q "Attempt (press): request sent" "$work/kiosk.err" || fail "the capture did not end"
simctl "$sim/_sim/requests" > "$work/requests.json" || fail "no request log"
python3 - "$work/requests.json" <<'PY' 2>"$work/time.err" || fail "the punch's time is not the true time: $(tail -1 "$work/time.err")"
import datetime, json, sys
events = [json.loads(r["body"]) for r in json.load(open(sys.argv[1]))
          if r["path"].endswith("/registerevent")]
assert len(events) == 1, len(events)
sent = datetime.datetime.strptime(events[0]["time"], "%Y-%m-%d %H:%M:%S")
off = abs((sent - datetime.datetime.now()).total_seconds())
assert off <= 2.5, f"sent {sent}, {off:.1f} s off the true time"
PY
grep -q "The kiosk's clock is +3[56][0-9][0-9]\.[0-9] s off the server's" "$work/kiosk.err" ||
  fail "the clock's offset was not logged"

# 2. The metrics, through the node exporter, and promtool's checks.
wait_for 5 sh -c "scrape() { curl -sf http://127.0.0.1:$exporter_port/metrics; }; scrape | grep -q '^kestro_face_events_total{outcome=\"recorded\"} 1\$'" ||
  fail "the recorded punch was not counted: $(scrape | grep kestro_face)"
[ "$(value kestro_registered)" = 1 ] || fail "not registered in the metrics"
[ "$(value kestro_server_reachable)" = 1 ] || fail "not online in the metrics"
[ "$(value kestro_attempt_duration_seconds_count)" = 1 ] || fail "no attempt duration"
near "$(value kestro_clock_offset_seconds)" 3600 2 || fail "clock offset $(value kestro_clock_offset_seconds)"
last=$(value kestro_last_successful_call_timestamp_seconds)
near "$last" "$(date +%s)" 120 || fail "last successful call at $last"
scrape | grep -q '^kestro_build_info{version="[^"]*"} 1$' || fail "no build info"
scrape | grep -q '^node_textfile_scrape_error 0$' || fail "the textfile collector could not read the file"
[ "$(stat -c %a "$metrics_file")" = 640 ] || fail "metrics file mode $(stat -c %a "$metrics_file")"
promtool check metrics < "$metrics_file" > "$work/promtool.log" 2>&1 || fail "promtool: $(cat "$work/promtool.log")"
grep -qiE 'alice|Alice|E7' "$metrics_file" && fail "personal data in the metrics"

# 3. The server goes: offline within one heartbeat (a minute).
kill -TERM "$sim_pid"; wait "$sim_pid" 2>/dev/null
wait_for 75 sh -c "curl -sf http://127.0.0.1:$exporter_port/metrics | grep -q '^kestro_server_reachable 0\$'" ||
  fail "still online in the metrics a heartbeat after the server went"

# 4. The kiosk stops: the file says it is no longer up.
kill -TERM "$kiosk_pid"; wait "$kiosk_pid" 2>/dev/null
grep -q '^kestro_up 0$' "$metrics_file" || fail "kestro_up is not 0 after the stop"
promtool check metrics < "$metrics_file" > "$work/promtool.log" 2>&1 || fail "promtool: $(cat "$work/promtool.log")"
echo "fleet: a clock an hour ahead sent the true time; metrics read through the node exporter, offline within a heartbeat"
