#!/usr/bin/env bash
# Throughput at the door: the whole kiosk under Xvfb against the loopback
# simulator, touchless capture on, a camera that shows people walking up one
# after another: the astronaut portrait for <face> seconds, then an empty
# scene for <gap> seconds, then the next portrait (both in tenths of a
# second); an empty scene comes first. Counted from what happened: the face events the simulator
# received and the kiosk's own attempt lines. Prints people per minute,
# missed presences (a portrait with no face event), double events (more than
# one for a portrait), and the p50 and p95 of the time from the face being
# ready (the touchless trigger) to the verdict shown, and from the portrait
# appearing to the verdict shown, next to the floor from the attempt's parts
# in the same run (the fastest picture encoding, server exchange and showing
# of the card, added up).
#
#   bench/door_throughput.sh <build-dir> [people=20] [face=3] [gap=2] [size=1280x720]
#
# With DOOR_SWAY=1 each person sways, leans and turns their head while in
# view (the portrait moved, scaled and narrowed ten times a second), as a
# person who stays in front of the kiosk after their verdict does: run it
# with one person for 60 s to count the doubles of a face that stays
# (bench/door_throughput.sh build 1 60 1 with DOOR_SWAY=1).
#
# Needs the Secret Service of the test command: runs itself under
# dbus-run-session and scripts/with-keyring when none is there.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KESTRO_TEST_KEYRING:-}" ]; then
    exec dbus-run-session -- "$here/../scripts/with-keyring" "$0" "$@" 2>/dev/null
fi
build=$(realpath "$1")
people=${2:-20}
face=${3:-3}
gap=${4:-2}
size=${5:-1280x720}
w=${size%x*}
h=${size#*x}
. "$here/../tests/e2e/common.sh"
fail() { echo "door_throughput: $*" >&2; exit 1; }

export KESTRO_DISCOVERY_ADDRESS=127.0.0.1 QT_QPA_PLATFORM=xcb OPENCV_LOG_LEVEL=ERROR
export KESTRO_AUTO_CAPTURE=1 KESTRO_ENROL_FILE=$work/enrol
start_xvfb 301 340 || fail "Xvfb did not start"
port=$((20000 + RANDOM % 12000))
start_simulator "$build" || fail "the simulator did not start"
sim="https://127.0.0.1:$port"
curl -sf --cacert "$work/sim/ca.pem" -X POST -d '["CHECKIN:alice"]' "$sim/_sim/verdicts" >/dev/null ||
    fail "the simulator took no verdicts"

# The scenes, ten pictures a second: <gap> of an empty wall (the kiosk is up
# before the first person comes), then <face> of the portrait (swaying with
# DOOR_SWAY), over and over. Pictures that repeat are links to one file.
fps=10
/usr/bin/python3 - "$work" "$w" "$h" "$face" "$gap" "$fps" "${DOOR_SWAY:-0}" <<'PY' || fail "no scene pictures"
import math, os, sys
from PIL import Image
work, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
face, gap, fps, sway = float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6]), sys.argv[7] == "1"
wall_colour = (182, 176, 168)
portrait = Image.open("/usr/lib/python3/dist-packages/skimage/data/astronaut.png").convert("RGB")
portrait = portrait.crop((0, 0, 512, 288)).resize((w, h))
Image.new("RGB", (w, h), wall_colour).save(f"{work}/wall.png")
portrait.save(f"{work}/portrait.png")
def swayed(t):
    # Side to side and up and down, leaning in and out, and now and then a
    # head turn (the picture narrowed to two thirds at the turn's height).
    dx = 0.04 * w * math.sin(2 * math.pi * t / 3.1)
    dy = 0.02 * h * math.sin(2 * math.pi * t / 2.3)
    scale = 1 + 0.06 * math.sin(2 * math.pi * t / 4.7)
    turn = 1 - 0.35 * max(0.0, math.sin(2 * math.pi * t / 7.3)) ** 6
    sw, sh = int(w * scale * turn), int(h * scale)
    picture = Image.new("RGB", (w, h), wall_colour)
    picture.paste(portrait.resize((sw, sh)), (int((w - sw) / 2 + dx), int((h - sh) / 2 + dy)))
    return picture
frames_face, frames_gap = round(face * fps), round(gap * fps)
for i in range(frames_gap + frames_face):
    link = f"{work}/scene{i}.png"
    if i < frames_gap:
        os.symlink(f"{work}/wall.png", link)
    elif sway:
        swayed((i - frames_gap) / fps).save(link, compress_level=1)
    else:
        os.symlink(f"{work}/portrait.png", link)
PY
frames=$(python3 -c "print(round($face * $fps) + round($gap * $fps))")
export KESTRO_CAMERA="multifilesrc location=$work/scene%d.png index=0 stop-index=$((frames - 1)) loop=true \
    caps=image/png,framerate=$fps/1 ! pngdec ! videoconvert ! videorate \
    ! video/x-raw,format=BGR,width=$w,height=$h,framerate=30/1 ! appsink"
export KESTRO_CA_BUNDLE=$work/sim/ca.pem
install_debug_layout "$build"
printf '24681357,%s\n' "$sim" > "$KESTRO_ENROL_FILE"
chmod 600 "$KESTRO_ENROL_FILE"
start_kiosk_window || fail "no kiosk window"
wait_for 30 grep -q "Creating Image" "$work/kiosk.err" || fail "no camera picture"
# Stopped halfway through the empty scene after the last portrait.
sleep "$(python3 -c "print($people * ($face + $gap) + $gap / 2)")"
[ -n "${DOOR_KEEP_LOG:-}" ] && cp "$work/kiosk.err" "$DOOR_KEEP_LOG"
kill -TERM "$kiosk_pid"; wait "$kiosk_pid" 2>/dev/null
curl -sf --cacert "$work/sim/ca.pem" "$sim/_sim/requests" > "$work/requests.json" || fail "no request log"

python3 - "$work/kiosk.err" "$work/requests.json" "$people" "$face" "$gap" "$size" "$fps" <<'PY'
import datetime, json, re, statistics, sys
log, requests, people, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[6]
face, gap, fps = float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[7])
period = face + gap
stamp = lambda line: datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f").timestamp()
first_frame, attempts = None, []
for line in open(log, errors="replace"):
    if first_frame is None and "Creating Image" in line:
        first_frame = stamp(line)
    m = re.search(r"Attempt \(touchless\): request sent after (\d+) ms, reply after (\d+) ms, shown after (\d+) ms", line)
    if m:
        sent, reply, shown = map(int, m.groups())
        attempts.append((stamp(line), sent, reply, shown))
events = sum(1 for r in json.load(open(requests)) if r["path"].endswith("/registerevent"))
presence = [0] * people
scene_to_shown = []
# videorate turns the ten-a-second pictures into 30 frames/s by switching at
# the midpoint between two pictures: each portrait appears half a picture's
# time before its own starts, after the first empty scene.
appears = lambda k: first_frame + gap + k * period - 0.5 / fps
for at, sent, reply, shown in attempts:
    k = int((at - shown / 1000 - first_frame - gap + 0.5 / fps) // period)
    if 0 <= k < people:
        presence[k] += 1
        scene_to_shown.append((at - appears(k)) * 1000)
counted = [a for a in attempts if 0 <= int((a[0] - a[3] / 1000 - first_frame - gap + 0.5 / fps) // period) < people]
missed = sum(1 for n in presence if n == 0)
double = sum(n - 1 for n in presence if n > 1)
def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))] if values else float("nan")
ready = [a[3] for a in counted]
floor = min(a[1] for a in counted) + min(a[2] - a[1] for a in counted) + min(a[3] - a[2] for a in counted) if counted else float("nan")
minutes = people * period / 60
print(f"door throughput, {size}, {people} walk-ups ({face} s face, {gap} s empty): "
      f"{events} face events at the simulator, {len(attempts)} touchless attempts logged")
print(f"  people per minute: {sum(1 for n in presence if n > 0) / minutes:.1f} (walk-up rhythm allows {60 / period:.1f})")
print(f"  missed presences: {missed}   double events: {double}")
print(f"  face ready -> verdict shown: p50 {pct(ready, 50):.0f} ms, p95 {pct(ready, 95):.0f} ms")
print(f"  portrait appears -> verdict shown: p50 {pct(scene_to_shown, 50):.0f} ms, p95 {pct(scene_to_shown, 95):.0f} ms")
if counted:
    print(f"  parts, p50: encode {statistics.median(a[1] for a in counted):.0f} ms, exchange "
          f"{statistics.median(a[2] - a[1] for a in counted):.0f} ms, card shown "
          f"{statistics.median(a[3] - a[2] for a in counted):.0f} ms; floor from the fastest parts {floor:.0f} ms")
PY
