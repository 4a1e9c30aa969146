#!/usr/bin/python3
"""The real program as a screen-reader user meets it, read and driven through
AT-SPI only: the registration views and the attendance screen under Xvfb,
against the attendance-server simulator. Checks names, roles, focus, the
link's action and that a verdict card and a toast are announced (an alert
that shows). Then the same kiosk with a language button: chosen with the
keyboard (xdotool), it turns the screen Spanish, a capture's card is read in
Spanish, and the next person finds English again. Then list mode: the verdict
announced, the notice said once, the activity list reached by Tab with named
entries. atspi_test.sh runs it on a display and a private session bus of
its own, with a keyring and the accessibility bus:

    atspi_test.sh <build-dir>
"""
import json
import os
import random
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import pyatspi

BUILD = sys.argv[1]
work = tempfile.mkdtemp()
processes = []
failures = []


def fail(message):
    print("FAIL:", message, flush=True)
    failures.append(message)


def stop_all():
    for p in reversed(processes):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
    shutil.rmtree(work, ignore_errors=True)


def eventually(what, probe, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def start(args, log_name, env=None):
    log = open(os.path.join(work, log_name), "w")
    p = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, env=env)
    processes.append(p)
    return p


# --- the tree -------------------------------------------------------------------------------

def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def kiosk_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Kestro-Attend":
            return app
    return None


def find(role, name=None, contains=None):
    app = kiosk_app()
    if app is None:
        return None
    for node in walk(app):
        try:
            if node.getRoleName() != role or not showing(node):
                continue
            if name is not None and node.name != name:
                continue
            if contains is not None and contains not in node.name:
                continue
            return node
        except Exception:  # a node that went away while walking
            continue
    return None


def describe():
    app = kiosk_app()
    if app is None:
        return "(no application)"
    lines = []
    for node in walk(app):
        try:
            if showing(node):
                lines.append("  [%s] %r %r" % (node.getRoleName(), node.name, node.description))
        except Exception:
            pass
    return "\n".join(lines)


def check_controls(screen, table):
    """table: (role, name, focusable) rows that must be showing with that role and name."""
    for role, name, focusable in table:
        try:
            node = eventually("%s %r on the %s" % (role, name, screen), lambda: find(role, name), 5)
        except AssertionError as e:
            fail("%s; showing:\n%s" % (e, describe()))
            continue
        if node.getState().contains(pyatspi.STATE_FOCUSABLE) != focusable:
            fail("%s %r on the %s: focusable should be %s" % (role, name, screen, focusable))


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise AssertionError("%r has no Press action: %s" % (node.name, names))
    action.doAction(names.index("Press"))


def focused_name():
    app = kiosk_app()
    if app is None:
        return None
    for node in walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node.name
        except Exception:
            continue
    return None


def tab_round(env, presses):
    """The names that hold the keyboard focus after each of `presses` Tabs."""
    seen = []
    for _ in range(presses):
        subprocess.run(["xdotool", "key", "Tab"], env=env, check=True)
        time.sleep(0.4)
        seen.append(focused_name())
    return seen


def type_into(node, text):
    node.queryEditableText().setTextContents(text)


# --- announcements: alerts that show ------------------------------------------------------

announced = []


def on_event(event):
    try:
        if event.source.getRoleName() != "alert":
            return
        if event.type.startswith("object:property-change:accessible-name"):
            # The name an alert takes as it is said (its showing event may be
            # read after the next change).
            announced.append(str(event.any_data))
        elif event.detail1 == 1:
            announced.append(event.source.name)
    except Exception:
        pass


def expect_announced(what, matches):
    """Fails the test unless an alert whose name `matches` showed within 10 s."""
    try:
        eventually(what + " to be announced", lambda: any(matches(a) for a in announced), 10)
    except AssertionError as e:
        fail("%s (announced: %s)" % (e, announced))


def listen():
    # Connected and registered here, before the event loop runs on its own
    # thread: the first call connects to the bus and must not race another.
    pyatspi.Registry.getDesktop(0)
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing",
                                           "object:property-change:accessible-name")
    threading.Thread(target=pyatspi.Registry.start, daemon=True).start()


def main():
    env = dict(os.environ)
    env.update(HOME=os.path.join(work, "home"), KESTRO_DISCOVERY_ADDRESS="127.0.0.1",
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               OPENCV_LOG_LEVEL="ERROR")
    os.makedirs(env["HOME"])
    env["DISPLAY"] = os.environ["KESTRO_TEST_DISPLAY"]

    port = random.randint(20000, 31990)  # below the ephemeral ports (32768 up)
    sim_dir = os.path.join(work, "sim")
    start([os.path.join(BUILD, "tools", "attendance-sim"), "--dir", sim_dir, "--port", str(port),
           "--discovery-port", str(port + 1), "--token", "24681357", "--assign", "group"], "sim.log")
    eventually("the simulator", lambda: "Registration token" in open(os.path.join(work, "sim.log")).read())
    sim = "https://127.0.0.1:%d" % port
    tls = ssl.create_default_context(cafile=os.path.join(sim_dir, "ca.pem"))

    def simctl(path, body):
        request = urllib.request.Request(sim + path, data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        urllib.request.urlopen(request, context=tls).read()

    # A link opens in the desktop's browser through xdg-open: a stand-in records it.
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    opened = os.path.join(work, "opened.txt")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\necho \"$1\" >> '%s'\n" % opened)
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env["PATH"] = bin_dir + ":" + env["PATH"]
    env["KESTRO_CA_BUNDLE"] = os.path.join(sim_dir, "ca.pem")
    env["KESTRO_CAMERA"] = ("videotestsrc is-live=true pattern=ball ! video/x-raw,format=BGR,"
                            "width=640,height=480,framerate=30/1 ! appsink")
    kiosk = start([os.path.join(BUILD, "src", "kestro-attend")], "kiosk.log", env)

    listen()

    # The token view, after the splash.
    token = eventually("the token field", lambda: find("text", "Token"), 20)
    check_controls("token view", [
        ("text", "Token", True),
        ("push button", "Scan QR", True),
        ("push button", "Continue", True),
        ("heading", "Register device", False),
    ])
    if not token.getState().contains(pyatspi.STATE_FOCUSED):
        fail("the token field does not have the keyboard focus when the view shows")
    # Tab visits every control once, in reading order (Continue, still
    # disabled, is skipped), and comes round to the field again.
    order = tab_round(env, 3)
    if order != ["To create an account visit kestro-attend.example", "Scan QR", "Token"]:
        fail("Tab order on the token view: %s" % order)
    link = find("link", contains="kestro-attend.example")
    if link is None:
        fail("the sign-up line is not a link; showing:\n" + describe())
    else:
        if not link.getState().contains(pyatspi.STATE_FOCUSABLE):
            fail("the sign-up link cannot be reached with the keyboard")
        press(link)
        try:
            eventually("the link to open", lambda: os.path.exists(opened) and open(opened).read(), 5)
            if "kestro-attend.example" not in open(opened).read():
                fail("the link opened " + open(opened).read())
        except AssertionError as e:
            fail(str(e))

    # The server view.
    type_into(token, "24681357")
    press(eventually("Continue", lambda: find("push button", "Continue")))
    hostname = eventually("the address field", lambda: find("text", "Hostname"))
    check_controls("server view", [
        ("text", "Hostname", True),
        ("push button", "Back", True),
        ("push button", "Search service URL", True),
        ("push button", "Continue", True),
    ])
    if not hostname.getState().contains(pyatspi.STATE_FOCUSED):
        fail("the address field does not have the keyboard focus when the view shows")

    # A wrong address: the toast that says so is announced.
    type_into(hostname, "https://127.0.0.1:1")
    press(find("push button", "Continue"))
    expect_announced("the connection toast", lambda a: a == "Cannot connect to server!")

    type_into(hostname, sim)
    press(find("push button", "Continue"))
    capture = eventually("the attendance screen", lambda: find("push button", "Capture"), 15)
    check_controls("attendance screen", [
        ("push button", "Capture", True),
        ("push button", "Re-Register", True),
        ("image", "Kestro Attend", False),
        ("image", "Camera picture", False),
        ("label", "Time", False),
        ("label", "Date", False),
    ])
    # The clock keeps one name; its time is read when asked.
    clock = find("label", "Time")
    if clock is not None:
        def read():
            text = clock.queryText()
            return text.getText(0, text.characterCount)
        first = read()
        time.sleep(2.2)
        if clock.name != "Time" or read() == first or ":" not in first:
            fail("the clock: name %r, time %r then %r" % (clock.name, first, read()))
    # Tab reaches Re-Register and comes back to Capture.
    order = tab_round(env, 2)
    if order != ["Re-Register", "Capture"]:
        fail("Tab order on the attendance screen: %s" % order)
    status = eventually("the footer's status", lambda: find("label", "Status") or find("panel", "Status")
                        or find("filler", "Status"), 5)
    eventually("the footer's status text", lambda: "FRONT-DESK" in status.description, 10)

    # A capture, once the camera's pictures come: the verdict card is announced
    # with its text.
    eventually("the camera's first pictures", lambda: find("label", "Look at the camera"), 10)
    # The guidance line is said, not only shown.
    expect_announced("the guidance line", lambda a: a == "Look at the camera")
    simctl("/_sim/verdicts", ["CHECKIN:alice", "NO_MATCH_FOUND"])
    announced.clear()
    press(capture)
    expect_announced("the verdict card", lambda a: "Alice Martin" in a)
    expect_announced("the guidance line's change", lambda a: a == "Checking\u2026")
    press(capture)
    expect_announced("the refusal toast", lambda a: a == "User not found!")

    if kiosk.poll() is not None:
        fail("the kiosk ended with status %s" % kiosk.returncode)

    # --- The door in two languages: the same registered kiosk again, with a
    # language button, driven by real key presses on the X server.
    kiosk.terminate()
    kiosk.wait(10)
    env["KESTRO_LANGUAGES"] = "en,es"
    kiosk = start([os.path.join(BUILD, "src", "kestro-attend")], "kiosk2.log", env)
    eventually("the attendance screen again", lambda: find("push button", "Capture"), 20)
    eventually("the camera's pictures again", lambda: find("label", "Look at the camera"), 10)
    check_controls("two-language attendance screen", [
        ("push button", "Español", True),
        ("push button", "Capture", True),
        ("push button", "Re-Register", True),
    ])
    # The language button is in the Tab round, before Re-Register.
    order = tab_round(env, 3)
    if order != ["Español", "Re-Register", "Capture"]:
        fail("Tab order with the language button: %s" % order)
    # Tab to the button and press it with the space bar.
    tab_round(env, 1)
    if focused_name() != "Español":
        fail("the language button does not hold the focus: %s" % focused_name())
    subprocess.run(["xdotool", "key", "space"], env=env, check=True)
    fichar = None
    try:
        fichar = eventually("the screen in Spanish", lambda: find("push button", "Fichar"), 5)
        check_controls("attendance screen in Spanish", [
            ("push button", "English", True),
            ("push button", "Registrar de nuevo", True),
            ("label", "Mire a la cámara", False),
        ])
    except AssertionError as e:
        fail("%s; showing:\n%s" % (e, describe()))
    if fichar is not None:
        # The choice made, the keyboard is on the capture button: the space
        # bar captures at once.
        try:
            eventually("the keyboard on the capture button",
                       lambda: focused_name() == "Fichar" or None, 3)
        except AssertionError:
            fail("the language chosen left the keyboard on %s" % focused_name())
        simctl("/_sim/verdicts", ["CHECKIN:alice"])
        announced.clear()
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        expect_announced("the Spanish verdict card", lambda a: a.startswith("Entrada, Alice Martin"))
        # The verdict shown, the next person finds the default language.
        try:
            eventually("English after the verdict", lambda: find("push button", "Capture"), 5)
            eventually("the language button offering Spanish again",
                       lambda: find("push button", "Español"), 5)
        except AssertionError as e:
            fail("%s; showing:\n%s" % (e, describe()))
    log2 = open(os.path.join(work, "kiosk2.log")).read()
    if "Entrada" in log2 or "Fichar" in log2:
        fail("a Spanish text went into the log")
    if kiosk.poll() is not None:
        fail("the kiosk ended with status %s" % kiosk.returncode)

    # --- List mode: the server's HIDE_USERLIST shows the activity list and
    # no card; the verdict is announced all the same, as a card says it.
    kiosk.terminate()
    kiosk.wait(10)
    simctl("/_sim/settings", {"HIDE_USERLIST": "1"})
    env.pop("KESTRO_LANGUAGES", None)
    notice = "Acme Ltd compares your face with your enrolled photo."
    env["KESTRO_NOTICE_TEXT"] = notice
    kiosk = start([os.path.join(BUILD, "src", "kestro-attend")], "kiosk3.log", env)
    try:
        eventually("the activity list", lambda: find("heading", "RECENT EMPLOYEE ACTIVITY"), 30)
        eventually("the camera's pictures in list mode",
                   lambda: find("label", "Look at the camera"), 10)
        eventually("the keyboard on Capture", lambda: focused_name() == "Capture" or None, 10)
    except AssertionError as e:
        fail("%s; showing:\n%s" % (e, describe()))
    simctl("/_sim/verdicts", ["CHECKIN:alice"])
    announced.clear()
    subprocess.run(["xdotool", "key", "space"], env=env, check=True)
    expect_announced("the list-mode verdict", lambda a: a.startswith("Check-in, Alice Martin"))
    # The notice is said once, by its text.
    said = [n for n in walk(kiosk_app()) if showing(n) and notice in (n.name or "")]
    if len(said) != 1:
        fail("the notice is exposed %d times: %s" % (len(said), [(n.getRoleName(), n.name) for n in said]))
    # Tab reaches the activity list, named by its caption; its entry says the
    # event, the person and the time.
    order = tab_round(env, 3)
    if "RECENT EMPLOYEE ACTIVITY" not in order:
        fail("Tab does not reach the activity list: %s" % order)
    entry = find("list item", contains="Alice Martin")
    if entry is None:
        fail("no named entry in the activity list; showing:\n" + describe())
    elif not entry.name.startswith("Check-in, Alice Martin") or ":" not in entry.name:
        fail("the activity list's entry says %r" % entry.name)
    if kiosk.poll() is not None:
        fail("the kiosk ended with status %s" % kiosk.returncode)


try:
    main()
except AssertionError as e:
    fail(str(e))
    print(describe())
finally:
    if failures:
        print("--- kiosk log (last lines)")
        try:
            print("".join(open(os.path.join(work, "kiosk.log")).readlines()[-30:]))
        except OSError:
            pass
    pyatspi.Registry.stop()
    stop_all()
sys.exit(1 if failures else 0)
