#!/usr/bin/env bash
# The kiosk as a Wayland client: a headless weston (desktop shell, pixman), the
# kiosk registered by an enrolment file against the simulator, full screen.
# Two screenshots a second apart must show the attendance screen filling the
# output (header, Capture bar, the camera's picture) and a picture that moves:
# not a blank window, and not a first frame that never updates.
#
#   wayland_test.sh <build-dir> [screenshot-dir]
set -u
build=$1
shots=${2:-$build/wayland-screenshots}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
mkdir -p "$shots"
on_failure() {
  echo "--- weston (last lines)"; tail -n 15 "$work/weston.log" 2>/dev/null
  echo "--- kiosk (last lines)"; tail -n 30 "$work/kiosk.log" 2>/dev/null
}

# A compositor of our own: its own runtime folder, no X server anywhere.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY
export WAYLAND_DISPLAY=wayland-kestro-test
# --debug lets weston-screenshooter take its pictures.
weston --backend=headless-backend.so --use-pixman --shell=desktop-shell.so \
  --socket="$WAYLAND_DISPLAY" --width=1280 --height=800 --idle-time=0 --debug \
  > "$work/weston.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"

port=$((20000 + RANDOM % 12000))
"$build/tools/attendance-sim" --dir "$work/sim" --port "$port" --discovery-port $((port + 1)) \
  --token 24681357 --assign group > "$work/sim.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q "Registration token" "$work/sim.log" || fail "simulator did not start"

kiosk_environment wayland
export KESTRO_FULLSCREEN=1 KESTRO_CA_BUNDLE=$work/sim/ca.pem
export KESTRO_CAMERA='videotestsrc is-live=true pattern=ball ! video/x-raw,format=BGR,width=1280,height=720,framerate=30/1 ! appsink'
export KESTRO_ENROL_FILE=$work/enrol
printf '24681357,https://127.0.0.1:%s\n' "$port" > "$KESTRO_ENROL_FILE"
chmod 600 "$KESTRO_ENROL_FILE"
"$build/src/kestro-attend" > "$work/kiosk.log" 2>&1 &
kiosk=$!
pids+=($kiosk)
wait_for 20 grep -q "Updates from server" "$work/kiosk.log" || fail "the kiosk did not reach the attendance screen"
grep -q "Could not load the Qt platform plugin\|Failed to create wl_display" "$work/kiosk.log" &&
  fail "the kiosk did not run as a Wayland client"
sleep 2  # the camera's first pictures

shot() {
  rm -f "$work"/wayland-screenshot*.png
  (cd "$work" && weston-screenshooter >/dev/null 2>&1) || fail "weston-screenshooter failed"
  mv "$work"/wayland-screenshot*.png "$shots/$1.png" || fail "no screenshot"
}
shot attendance-1
sleep 1
shot attendance-2
kill -0 "$kiosk" 2>/dev/null || fail "the kiosk ended"

/usr/bin/python3 - "$shots/attendance-1.png" "$shots/attendance-2.png" <<'PY' || fail "the screenshots do not show a live attendance screen"
import sys
from PIL import Image, ImageChops

first, second = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
width, height = first.size
problems = []
if (width, height) != (1280, 800):
    problems.append("output is %dx%d" % (width, height))

def share(image, box, colour, tolerance=24):
    region = image.crop(box)
    pixels = list(region.getdata())
    near = sum(1 for p in pixels if all(abs(a - b) <= tolerance for a, b in zip(p, colour)))
    return near / len(pixels)

# The Capture button (#1E62B0) in the bar along the bottom, above the footer.
blue = (0x1E, 0x62, 0xB0)
if share(first, (0, int(height * 0.7), width, height), blue) < 0.01:
    problems.append("no Capture button in the lower part")
# Full screen: the window reaches every edge (no desktop-shell background or
# panel around it: the kiosk's own colours at the four corners differ from
# weston's default grey-blue background).
corners = [first.getpixel((x, y)) for x, y in ((2, 2), (width - 3, 2), (2, height - 3), (width - 3, height - 3))]
weston_background = (0x2b, 0x2f, 0x41)  # desktop-shell's default, never the kiosk's
if any(all(abs(a - b) <= 8 for a, b in zip(c, weston_background)) for c in corners):
    problems.append("the window does not cover the output: corners %s" % corners)
# Not blank: many colours.
if len(set(first.getdata())) < 50:
    problems.append("the picture is nearly uniform (blank window?)")
# Live: the camera's picture moved between the two shots.
diff = ImageChops.difference(first, second).getbbox()
if diff is None:
    problems.append("nothing changed in a second (a stale first frame?)")
print("size %dx%d, changed region %s" % (width, height, diff))
if problems:
    print("\n".join(problems))
    sys.exit(1)
PY
echo "PASS: the attendance screen full screen under weston; screenshots in $shots"
