#!/usr/bin/env bash
# The kiosk by keyboard alone on a bare X server (no window manager, as the
# kiosk set-up runs it), against the simulator: a slow registration pressed
# twice registers one device and shows that it is busy; on the attendance
# screen Exit answered No by Escape and the Re-Register question reached with
# Tab both give the keyboard back to Capture, so Space and Enter capture again
# without a click (Enter opens no question); a keypad's Enter on Re-Register
# captures; a language chosen goes back after its time-out and Space
# captures; Re-Register in Spanish leads to an English registration screen.
#
#   door_test.sh <build-dir>
set -u
build=$1
. "$(dirname "$0")/common.sh"
SHOTS=${SHOTS:-$work/shots}
mkdir -p "$SHOTS"
shot() { import -display "$DISPLAY" -window root "$SHOTS/$1.png" 2>/dev/null; }
on_failure() { shot failure; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "SKIP: needs the test command's keyring"; exit 0; }

kiosk_environment
export KESTRO_FACE_GUIDANCE=0 KESTRO_ENROL_FILE=$work/no-enrol KESTRO_LANGUAGES=en,es
start_xvfb 261 300 || fail "Xvfb did not start"
port=$((20000 + RANDOM % 12000))
start_simulator "$build" || fail "simulator did not start: $(cat "$work/sim.log")"
sim="https://127.0.0.1:$port"
simctl() { curl -sf --cacert "$work/sim/ca.pem" "$@" >/dev/null; }
recorded() { [ -f "$work/sim/events.jsonl" ] && wc -l < "$work/sim/events.jsonl" || echo 0; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
# Pixels of the primary blue, the colour of an enabled Continue.
blue_pixels() {
  import -display "$DISPLAY" -window root png:- 2>/dev/null |
    convert png:- -fill black +opaque "#1E62B0" -fill white -opaque "#1E62B0" \
      -format "%[fx:round(mean*w*h)]" info:
}
export KESTRO_CA_BUNDLE=$work/sim/ca.pem
export KESTRO_CAMERA='videotestsrc is-live=true ! video/x-raw,format=BGR,width=640,height=360,framerate=15/1 ! appsink'
install_debug_layout "$build"
# A stand-in for systemd's notify socket: every message, a line each.
export NOTIFY_SOCKET=$work/notify
python3 -u -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
while True:
    print(s.recv(512).decode(), flush=True)
' "$NOTIFY_SOCKET" > "$work/notify.log" 2>&1 &
pids+=($!)
wait_for 5 test -S "$NOTIFY_SOCKET" || fail "no notify socket"
last_status() { grep '^STATUS=' "$work/notify.log" | tail -1; }
# The pointer off the window: X would otherwise send the keys to the window
# under it when the focus went to the root window, and hide a lost focus.
xdotool mousemove 1275 795
start_kiosk_window || fail "no kiosk window"
# The start splash, shown before the kiosk loaded, has gone: one window left.
wait_for 5 sh -c '[ "$(xdotool search --onlyvisible --classname "^kestro-attend$" | wc -l)" -eq 1 ]' ||
  fail "the start splash stayed: $(xdotool search --onlyvisible --classname '^kestro-attend$' getwindowname %@)"

# 1. Registration by keyboard: the token field has the keyboard at once.
wait_for 15 grep -q "Window focus True" "$work/kiosk.err" || fail "the registration screen did not show"
sleep 1
focused || fail "the kiosk's window does not have the keyboard at start"
xdotool type --delay 40 24681357
xdotool key Return
sleep 1
# host:port without a scheme; the server holds its first answer 4 s.
simctl -X POST -d '{"path": "/oauth/token", "action": "hold", "hold_ms": 4000}' "$sim/_sim/fault" ||
  fail "fault not taken"
xdotool type --delay 20 "127.0.0.1:$port"
idle_blue=$(blue_pixels)
xdotool key Return
sleep 0.8
busy_blue=$(blue_pixels)
shot 01-registering
xdotool key Return  # pressed again while it runs
sleep 0.3
xdotool key Return
[ "$busy_blue" -lt $((idle_blue / 2)) ] ||
  fail "Continue does not show that it is busy ($idle_blue blue pixels idle, $busy_blue busy)"
wait_for 20 grep -q '"registered": true' "$HOME/.local/share/KestroAttend/session_json.dat" 2>/dev/null ||
  fail "did not register"
sleep 3
devices=$(grep -c "registered device" "$work/sim.log")
[ "$devices" = 1 ] || fail "$devices devices registered for one registration"
echo "slow registration pressed three times by Enter: one device, Continue busy ($idle_blue -> $busy_blue blue pixels)"

# 2. The attendance screen: Space captures without any click.
wait_for 15 grep -q "Creating Image" "$work/kiosk.err" || fail "no camera picture"
simctl -X POST -d '["CHECKIN:alice", "CHECKIN:bob", "CHECKIN:carol"]' "$sim/_sim/verdicts"
capture() {  # capture <what> [key]: the key (Space), one more event on the server, no question
  local before key=${2:-space}
  before=$(recorded)
  xdotool key "$key"
  wait_for 10 sh -c "[ \$(wc -l < '$work/sim/events.jsonl' 2>/dev/null || echo 0) -gt $before ]" ||
    fail "$key captured nothing $1 (keyboard on $(xdotool getwindowfocus), kiosk $window)"
  sleep 1
  if xdotool search --onlyvisible --name "^(Re-Register|Exit\?)$" >/dev/null; then
    fail "$key opened a question $1"
  fi
}
last_language() { grep -o 'Language: [a-z]*' "$work/kiosk.err" | tail -1; }
focused || fail "the kiosk's window lost the keyboard after registering"
capture "on the attendance screen"

# 3. Exit, answered No by Escape: the keyboard comes back to the kiosk.
"$build/tools/x11-close-request" "Kestro Attend" || fail "no close request sent"
wait_for 5 xdotool search --name "^Exit\?$" >/dev/null || fail "no Exit question"
sleep 0.5
shot 02-exit-question
xdotool key Escape
wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Exit\?$" >/dev/null' || fail "the question stayed"
sleep 0.5
kill -0 "$kiosk_pid" || fail "the kiosk closed on No"
focused || fail "after Exit -> No the keyboard is on window $(xdotool getwindowfocus), not the kiosk's $window"
capture "after Exit was answered No"

# 4. Tab reaches Re-Register; Space opens its question; Escape gives No and
#    the keyboard back.
xdotool key shift+Tab
sleep 0.3
xdotool key space
wait_for 5 xdotool search --name "^Re-Register$" >/dev/null || fail "Space on Re-Register opened no question"
shot 03-re-register-question
xdotool key Escape
sleep 1
grep -q '"registered": true' "$HOME/.local/share/KestroAttend/session_json.dat" || fail "No unregistered"
focused || fail "after Re-Register -> No the keyboard is on window $(xdotool getwindowfocus), not the kiosk's $window"
capture "after the Re-Register question" Return
# A keypad's Enter with the focus left on Re-Register: a capture, no question.
xdotool key shift+Tab
sleep 0.3
capture "by the keypad's Enter on Re-Register" KP_Enter
echo "keyboard back on Capture: Exit -> No, then Space; Re-Register by Tab and Space -> No, then Enter; KP_Enter on Re-Register: each a capture, no question"

# 5. The service manager's status line follows what the screen shows: the
#    server gone (a capture finds nothing), then back (the next one is answered).
grep -q '^STATUS=Not registered$' "$work/notify.log" || fail "no status before registering: $(cat "$work/notify.log")"
wait_for 10 sh -c "grep '^STATUS=' '$work/notify.log' | tail -1 | grep -q '^STATUS=Online · All Users · camera ok'" ||
  fail "status once registered: $(last_status)"
kill -TERM "$sim_pid"; wait "$sim_pid" 2>/dev/null
xdotool key space
wait_for 15 sh -c "grep '^STATUS=' '$work/notify.log' | tail -1 | grep -q '^STATUS=Offline'" ||
  fail "status with the server gone: $(last_status)"
offline=$(last_status)
sleep 2
start_simulator "$build" || fail "the simulator did not come back"
xdotool key space
wait_for 15 sh -c "grep '^STATUS=' '$work/notify.log' | tail -1 | grep -q '^STATUS=Online'" ||
  fail "status with the server back: $(last_status)"
echo "status: '$offline', then '$(last_status)'"

# 6. A language chosen by keyboard goes back by itself after its time-out;
#    the keyboard is back on Capture and Space captures.
language_is() { wait_for "$1" sh -c "grep -o 'Language: [a-z]*' '$work/kiosk.err' | tail -1 | grep -qx 'Language: $2'"; }
xdotool key shift+Tab shift+Tab  # Capture -> Re-Register -> the language button
sleep 0.3
xdotool key space
language_is 5 es || fail "the language button did not choose Spanish ($(last_language))"
shot 04-spanish
chosen_at=$(date +%s)
language_is 40 en || fail "Spanish stayed ($(last_language))"
echo "Spanish chosen, back to English after $(( $(date +%s) - chosen_at )) s"
capture "after the language went back"

# 7. Re-Register in Spanish: the registration screen that follows is English.
xdotool key shift+Tab shift+Tab
sleep 0.3
xdotool key space
language_is 5 es || fail "the language button did not choose Spanish again ($(last_language))"
xdotool key shift+Tab  # the choice gave Capture the keyboard: back to Re-Register
sleep 0.3
xdotool key space
wait_for 5 xdotool search --name "^Registrar de nuevo$" >/dev/null || fail "no Re-Register question in Spanish"
question_yes_point "Registrar de nuevo" || fail "no Re-Register question in Spanish"
shot 05-re-register-spanish
xdotool mousemove "$YES_X" "$YES_Y" click 1
wait_for 15 grep -q '"registered": false' "$HOME/.local/share/KestroAttend/session_json.dat" ||
  fail "Sí did not unregister"
wait_for 10 grep -q "Forget View" "$work/kiosk.err" || fail "no registration screen"
language_is 5 en || fail "the registration screen is not in English ($(last_language))"
shot 06-registration-after-spanish
echo "Re-Register answered Sí in Spanish: the registration screen is English"
