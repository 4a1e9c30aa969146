#!/usr/bin/python3
"""The real program, registered, whose Secret Service holds the credentials in
a locked collection and answers the unlock with a prompt that nobody answers
(an auto-login kiosk after a reboot). The window must still come within
seconds, with READY=1 and one error line. Run on a private bus:

    dbus-run-session -- /usr/bin/python3 locked_keyring_test.py <kestro-attend>
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

from gi.repository import Gio, GLib

SERVICE_XML = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
</node>"""
PROMPT_XML = """
<node>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window-id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg name="dismissed" type="b"/><arg name="result" type="v"/></signal>
  </interface>
</node>"""
ITEM = "/org/freedesktop/secrets/collection/login/1"
PROMPT = "/org/freedesktop/secrets/prompt/p1"

calls = []
unanswered = []  # invocations kept, never answered: the prompt that nobody answers


def on_service_call(conn, sender, path, iface, method, params, invocation):
    calls.append(method)
    if method == "OpenSession":
        if params.unpack()[0] != "plain":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "plain only")
            return
        invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""),
                                                      "/org/freedesktop/secrets/session/s1")))
    elif method == "SearchItems":
        invocation.return_value(GLib.Variant("(aoao)", ([], [ITEM])))
    elif method == "Unlock":
        invocation.return_value(GLib.Variant("(aoo)", ([], PROMPT)))
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_service_property(conn, sender, path, iface, name):
    return GLib.Variant("ao", [])


def on_prompt_call(conn, sender, path, iface, method, params, invocation):
    calls.append(method)
    unanswered.append(invocation)


def serve(ready):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    service = Gio.DBusNodeInfo.new_for_xml(SERVICE_XML).interfaces[0]
    prompt = Gio.DBusNodeInfo.new_for_xml(PROMPT_XML).interfaces[0]
    bus.register_object("/org/freedesktop/secrets", service, on_service_call,
                        on_service_property, None)
    bus.register_object(PROMPT, prompt, on_prompt_call, None, None)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: ready.set(), None)
    GLib.MainLoop().run()


def main():
    program = sys.argv[1]
    ready = threading.Event()
    threading.Thread(target=serve, args=(ready,), daemon=True).start()
    if not ready.wait(10):
        print("FAIL: the test Secret Service did not start")
        return 1

    work = tempfile.mkdtemp()
    data = os.path.join(work, ".local", "share", "KestroAttend")
    os.makedirs(data)
    device = {"deviceCode": "D1", "peripherals": [
        {"peripheralCode": "P1", "peripheralType": "FACE", "blocked": False, "connected": True}]}
    with open(os.path.join(data, "session_json.dat"), "w") as f:
        json.dump({"standalone": False, "device_view": {"device": device, "deviceSettings": []},
                   "server_url": "https://127.0.0.1:1", "device_code": "code-1",
                   "registered": True, "device_settings": {}}, f)

    notify = os.path.join(work, "notify")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(notify)
    sock.settimeout(0.1)
    env = dict(os.environ, HOME=work, NOTIFY_SOCKET=notify, QT_QPA_PLATFORM="offscreen",
               KESTRO_DISCOVERY_ADDRESS="127.0.0.1", OPENCV_LOG_LEVEL="ERROR",
               KESTRO_CAMERA="/nonexistent", KESTRO_FACE_GUIDANCE="0")
    for name in ("WATCHDOG_USEC", "WATCHDOG_PID", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    start = time.monotonic()
    kiosk = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    ready_after = None
    while time.monotonic() - start < 10 and ready_after is None:
        try:
            if sock.recv(256) == b"READY=1":
                ready_after = time.monotonic() - start
        except socket.timeout:
            pass
    kiosk.terminate()
    try:
        err = kiosk.communicate(timeout=15)[1].decode(errors="replace")
    except subprocess.TimeoutExpired:
        kiosk.kill()
        err = kiosk.communicate()[1].decode(errors="replace")
    problems = []
    if "Unlock" not in calls:
        problems.append("the program never asked to unlock: %r" % calls)
    if ready_after is None:
        problems.append("no READY=1 within 10 s")
    errors = [l for l in err.splitlines() if re.match(r"\S+ \S+ error\s", l)]
    if len(errors) != 1 or "cannot be read from the Secret Service" not in errors[0]:
        problems.append("expected one error line about the credentials, got %r" % errors)
    if problems:
        print("FAIL:", "; ".join(problems))
        print(err[-3000:])
        return 1
    print("locked keyring: READY=1 after %.1f s, one error line" % ready_after)
    return 0


if __name__ == "__main__":
    sys.exit(main())
