#!/usr/bin/env python3
"""The real program under a stand-in for systemd's notify socket: READY=1 once
the first screen shows, then WATCHDOG=1 at a third of WATCHDOG_USEC from the UI
thread, and none while that thread is stopped; STATUS= says what it shows."""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]
work = tempfile.mkdtemp()
notify_path = os.path.join(work, "notify")
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sock.bind(notify_path)
sock.settimeout(0.05)

env = dict(os.environ, HOME=work, NOTIFY_SOCKET=notify_path, WATCHDOG_USEC="900000",
           QT_QPA_PLATFORM="offscreen", KESTRO_DISCOVERY_ADDRESS="127.0.0.1",
           OPENCV_LOG_LEVEL="ERROR", KESTRO_CAMERA="/nonexistent")
env.pop("WATCHDOG_PID", None)
start = time.monotonic()
kiosk = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def fail(message):
    kiosk.kill()
    err = kiosk.communicate()[1].decode(errors="replace")
    print("FAIL:", message)
    print(err[-3000:])
    sys.exit(1)


def receive_for(seconds):
    got = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            got.append((time.monotonic(), sock.recv(256).decode()))
        except socket.timeout:
            pass
    return got


messages = receive_for(3.0)
if not messages or messages[0][1] != "READY=1":
    fail("no READY=1 first: %r" % messages[:3])
ready_ms = (messages[0][0] - start) * 1000
pings = [t for t, m in messages if m == "WATCHDOG=1"]
if len(pings) < 5:
    fail("too few WATCHDOG=1 in 3 s: %d" % len(pings))
gaps = [b - a for a, b in zip(pings, pings[1:])]
if max(gaps) > 0.6 or min(gaps) < 0.15:
    fail("pings not about 300 ms apart: %r" % gaps)

# A stopped UI thread sends nothing; once it runs again, the pings come back.
kiosk.send_signal(signal.SIGSTOP)
receive_for(0.2)  # anything already on its way
stopped = receive_for(1.5)
kiosk.send_signal(signal.SIGCONT)
if stopped:
    fail("messages while stopped: %r" % stopped)
after = receive_for(1.5)
if not any(m == "WATCHDOG=1" for _, m in after):
    fail("no pings after SIGCONT")

# What it shows, for systemctl status: the registration screen of a kiosk
# that is not registered.
statuses = [m for _, m in messages + after if m.startswith("STATUS=")]
deadline = time.monotonic() + 10
while not statuses and time.monotonic() < deadline:
    statuses = [m for _, m in receive_for(0.5) if m.startswith("STATUS=")]
if statuses[:1] != ["STATUS=Not registered"]:
    fail("no STATUS=Not registered: %r" % statuses)

kiosk.terminate()
err = kiosk.communicate(timeout=10)[1].decode(errors="replace")
if "systemd watchdog active: WATCHDOG=1 every 300 ms" not in err:
    fail("the watchdog's start line is missing")
print("watchdog: READY=1 after %.0f ms, WATCHDOG=1 every %.0f ms (median)"
      % (ready_ms, sorted(gaps)[len(gaps) // 2] * 1000))
