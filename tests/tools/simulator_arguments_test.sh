#!/usr/bin/env bash
# The simulator's command line: numbers are whole port numbers, values are
# there, unknown options are refused; good arguments start it.
set -u
sim=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
pid=
fail() { echo "FAIL: $*"; exit 1; }

# arguments | what standard error must say
refused=(
  '--port 99x|--port needs a port number'
  '--port 70000|--port needs a port number'
  '--discovery-port 0|--discovery-port needs a port number'
  '--port -5|--port needs a port number'
  '--assign everyone|--assign takes user, group or none'
  '--port|--port needs a value'
  '--bogus|unknown option --bogus'
  'stray|unexpected argument stray'
)
for entry in "${refused[@]}"; do
  IFS='|' read -r args message <<< "$entry"
  # shellcheck disable=SC2086  # the arguments are words
  timeout 5 "$sim" --dir "$work/sim" $args > /dev/null 2> "$work/err" && fail "'$args' was taken"
  grep -qF -- "$message" "$work/err" || fail "'$args': no '$message' in: $(cat "$work/err")"
  grep -q "^usage: attendance-sim" "$work/err" || fail "'$args': no usage line"
done

port=$((20000 + RANDOM % 12000))
KESTRO_DISCOVERY_ADDRESS=127.0.0.1 "$sim" --dir "$work/sim" --port "$port" \
  --discovery-port $((port + 1)) --token 13572468 --assign=group > "$work/out" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q "Registration token" "$work/out" && break; sleep 0.1; done
grep -q "Registration token.*13572468" "$work/out" || fail "good arguments did not start it: $(cat "$work/out")"
echo "simulator arguments: ${#refused[@]} refused, good ones taken"
