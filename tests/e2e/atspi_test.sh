#!/usr/bin/env bash
# Runs atspi_test.py on an Xvfb display and a D-Bus session of its own, with a
# keyring and the accessibility bus (pyatspi connects to it when imported).
#
#   atspi_test.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KESTRO_ATSPI_SESSION:-}" ]; then
  export KESTRO_ATSPI_SESSION=1
  exec dbus-run-session -- "$here/../../scripts/with-keyring" "$0" "$@"
fi
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
for n in $(seq 140 220); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
ready=""
for _ in $(seq 100); do
  address=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null | sed -n 's/.*unix:path=\([^,"]*\).*/\1/p')
  if [ -n "$address" ] && [ -e "$address" ]; then ready=1; break; fi
  sleep 0.1
done
[ -n "$ready" ] || { echo "FAIL: the accessibility bus did not start"; exit 1; }
# The kiosk gets the display; pyatspi finds the bus on the session bus.
KESTRO_TEST_DISPLAY=$display env -u DISPLAY /usr/bin/python3 -u "$here/atspi_test.py" "$1"
