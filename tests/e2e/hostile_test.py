#!/usr/bin/env python3
"""The real program under Xvfb against a simulator that answers as a
compromised server (attendance-sim --hostile): markup that loads resources,
bidi overrides, NUL and control characters and forged log lines in every
text, picture bombs as thumbnails, 40,000 settings that change at every
heartbeat. Through registration, two heartbeats and eight captures it must
not crash, keep its memory bounded, never block its UI thread for long (the
gaps between its watchdog pings, posted on that thread, measure it), read
no file because of a server's text, and write no forged line to its log or
standard output.

    hostile_test.py <build-dir>"""
import functools
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

print = functools.partial(print, flush=True)

build = sys.argv[1]
if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    print("SKIP: needs the test command's keyring")
    sys.exit(0)

FORGED = "[2026-01-01 00:00:00.000] [kestro] [info] FORGED"
PING_MS = 50  # WATCHDOG_USEC / 3
MAX_STALL_MS = 200
# A 3.4 MB reply of 40,000 settings costs about 300 MiB at its peak (parsed,
# converted, merged and written while the old table is still held), given
# back after; what is kept must come back near a kiosk's usual size.
MAX_RSS_MIB = 400
MAX_END_RSS_MIB = 200
MAX_READ_MIB = 200

work = tempfile.mkdtemp()
procs = []


def cleanup():
    for p in reversed(procs):
        if p.poll() is None:
            p.kill()
            p.wait()
    shutil.rmtree(work, ignore_errors=True)


def fail(message):
    print("FAIL:", message)
    for name in ("kiosk.err", "sim.log"):
        path = os.path.join(work, name)
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                lines = [l for l in f if "[camera]" not in l]
            print("--- %s (last lines)" % name)
            print("".join(lines[-40:])[-6000:])
    cleanup()
    sys.exit(1)


def wait_for(seconds, check):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.1)
    return False


def read(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return ""
    with open(path, errors="replace") as f:
        return f.read()


# The X server, on the first free display from :261.
display = next(":%d" % n for n in range(261, 300) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
procs.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                               "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
if not wait_for(10, lambda: subprocess.call(["xdpyinfo", "-display", display],
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL) == 0):
    fail("Xvfb did not start")

port = 20000 + random.randrange(12000)
sim_log = open(os.path.join(work, "sim.log"), "w")
procs.append(subprocess.Popen(
    [os.path.join(build, "tools", "attendance-sim"), "--dir", os.path.join(work, "sim"), "--port",
     str(port), "--discovery-port", str(port + 1), "--token", "24681357", "--hostile"],
    stdout=sim_log, stderr=subprocess.STDOUT))
if not wait_for(10, lambda: "Registration token" in read("sim.log")):
    fail("the simulator did not start")

enrol = os.path.join(work, "enrol")
with open(enrol, "w") as f:
    f.write("24681357,https://127.0.0.1:%d\n" % port)
os.chmod(enrol, 0o600)
notify_path = os.path.join(work, "notify")
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sock.bind(notify_path)
sock.settimeout(0.05)
pings = []
listening = True


def listen():
    while listening:
        try:
            if sock.recv(256) == b"WATCHDOG=1":
                pings.append(time.monotonic())
        except socket.timeout:
            pass


listener = threading.Thread(target=listen, daemon=True)
listener.start()

home = os.path.join(work, "home")
os.makedirs(home)
env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb",
           KESTRO_DISCOVERY_ADDRESS="127.0.0.1", KESTRO_LANGUAGE="en", OPENCV_LOG_LEVEL="ERROR",
           KESTRO_FACE_GUIDANCE="0", KESTRO_ENROL_FILE=enrol,
           KESTRO_CA_BUNDLE=os.path.join(work, "sim", "ca.pem"),
           KESTRO_CAMERA="videotestsrc is-live=true ! video/x-raw,format=BGR,width=640,height=360,"
                         "framerate=15/1 ! appsink",
           NOTIFY_SOCKET=notify_path, WATCHDOG_USEC=str(PING_MS * 3000))
env.pop("WATCHDOG_PID", None)
kiosk = subprocess.Popen([os.path.join(build, "src", "kestro-attend")], env=env,
                         stdout=open(os.path.join(work, "kiosk.out"), "w"),
                         stderr=open(os.path.join(work, "kiosk.err"), "w"))
procs.append(kiosk)
status_path = "/proc/%d/status" % kiosk.pid
io_path = "/proc/%d/io" % kiosk.pid


def alive():
    if kiosk.poll() is not None:
        fail("the kiosk ended with status %s" % kiosk.returncode)
    return True


def rss_mib(field="VmRSS"):
    with open(status_path) as f:
        return int(re.search(r"^%s:\s+(\d+) kB" % field, f.read(), re.M).group(1)) / 1024


def bytes_read():
    with open(io_path) as f:
        return int(re.search(r"^rchar: (\d+)", f.read(), re.M).group(1))


session_file = os.path.join(home, ".local", "share", "KestroAttend", "session_json.dat")
if not wait_for(60, lambda: alive() and os.path.exists(session_file)
                and '"registered": true' in open(session_file, errors="replace").read()):
    fail("enrolment did not register")
if not wait_for(30, lambda: alive() and "Updates from server" in read("kiosk.err")):
    fail("no heartbeat")
if not wait_for(15, lambda: alive() and "Camera device available" in read("kiosk.err")):
    fail("no camera picture")
read_at_start = bytes_read()
rss_registered = rss_mib()
window = subprocess.check_output(["xdotool", "search", "--name", "^Kestro Attend$"],
                                 env=env).split()[0]


def events():
    return read(os.path.join("sim", "events.jsonl")).count("\n")


# Eight captures, a few seconds apart, across the second heartbeat (a minute
# after the first).
started = time.monotonic()
for n in range(8):
    before = events()
    subprocess.call(["xdotool", "windowfocus", "--sync", window, "key", "space"], env=env,
                    stderr=subprocess.DEVNULL)
    if not wait_for(20, lambda: alive() and events() > before):
        fail("capture %d was not sent" % (n + 1))
    time.sleep(max(0.0, started + 8 * (n + 1) - time.monotonic()))
if not wait_for(40, lambda: alive() and read("kiosk.err").count("Updates from server") >= 2):
    fail("no second heartbeat")
time.sleep(2)
alive()
peak_rss_mib = rss_mib("VmHWM")
rss_end = rss_mib()
read_mib = (bytes_read() - read_at_start) / 2 ** 20
kiosk.send_signal(signal.SIGTERM)
try:
    kiosk.wait(timeout=15)
except subprocess.TimeoutExpired:
    fail("the kiosk did not stop within 15 s of SIGTERM")
listening = False
listener.join()
if kiosk.returncode != 0:
    fail("the kiosk ended with status %d after SIGTERM" % kiosk.returncode)

err = read("kiosk.err")
out = read("kiosk.out")
cards = err.count(", shown after ")
if cards < 8:
    fail("%d verdicts shown for 8 captures" % cards)
for name, text in (("log", err), ("standard output", out)):
    forged = [l for l in text.split("\n") if l.startswith(FORGED[:26])]
    if forged:
        fail("a forged line in the %s: %r" % (name, forged[:3]))
    if "\0" in text or "\x1b" in text:
        fail("a NUL or escape character in the %s" % name)
if "\\n" + FORGED not in err:
    fail("the server's forged line is not in the log, escaped")
if not re.search(r"^NO_MATCH_FOUND\\n", out, re.M):
    fail("the refusal code is not on standard output, escaped: %r" % out[:300])

gaps = [b - a for a, b in zip(pings, pings[1:])]
if len(gaps) < 100:
    fail("too few watchdog pings: %d" % len(pings))
stall_ms = max(gaps) * 1000 - PING_MS
print("hostile: 8 captures, %d verdicts shown, %d heartbeats of 40,000 settings; peak RSS %.0f MiB, "
      "RSS %.0f MiB registered, %.0f MiB at the end; longest UI stall %.0f ms, %.1f MiB read "
      "after start" % (cards, err.count("Updates from server"), peak_rss_mib, rss_registered,
                       rss_end, stall_ms, read_mib))
if peak_rss_mib > MAX_RSS_MIB:
    fail("peak RSS %.0f MiB over %d" % (peak_rss_mib, MAX_RSS_MIB))
if rss_end > MAX_END_RSS_MIB:
    fail("RSS %.0f MiB at the end, over %d" % (rss_end, MAX_END_RSS_MIB))
if stall_ms > MAX_STALL_MS:
    fail("the UI thread was blocked %.0f ms (over %d)" % (stall_ms, MAX_STALL_MS))
if read_mib > MAX_READ_MIB:
    fail("%.0f MiB read after start: a server's text made the kiosk read a file" % read_mib)
cleanup()
