#!/usr/bin/env bash
# CPU cost per preview frame actually shown: the whole kiosk under Xvfb next to
# a reference GStreamer pipeline (mirror, convert, scale to 800x450, show at
# 20 frames/s), both fed the same black 30 frames/s source, at 1280x720 and
# 1920x1080 in one run. Frames are counted where they are shown: the kiosk's
# painted-frame count (KESTRO_PAINT_COUNT_FILE) and the reference sink's
# rendered count. The source's own cost (videotestsrc alone) is measured and
# taken off both. The kiosk runs with its defaults (face guidance on). Also
# prints the kiosk's resident memory at the end of each run, the cost of face
# guidance with a face in front of the camera (guidance on against off), and
# the idle attendance screen's CPU without a camera.
#
#   bench/whole_program.sh <build-dir> [seconds=20]
set -euo pipefail
build=$(realpath "$1")
secs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
tck=$(getconf CLK_TCK)
cpu_of() { awk -v t="$tck" '{print ($14 + $15) / t}' "/proc/$1/stat"; }
rss_of() { awk '/^VmRSS/ {print $2 / 1024}' "/proc/$1/status"; }
count_of() { tr -d ' \n' < "$1" 2>/dev/null || echo 0; }

display=:96
Xvfb $display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1

# A registered kiosk whose server is out of reach: the preview does not need it.
export HOME=$work/home KESTRO_DISCOVERY_ADDRESS=127.0.0.1 OPENCV_LOG_LEVEL=ERROR
mkdir -p "$HOME/.local/share/KestroAttend"
cat > "$HOME/.local/share/KestroAttend/session_json.dat" <<JSON
{"standalone": false, "device_view": {"device": {"deviceCode": "B", "peripherals": [{"connected": true, "blocked": false, "peripheralName": "b", "peripheralCode": "P", "peripheralType": "FACE", "peripheralId": null}]}, "deviceSettings": []}, "server_url": "https://127.0.0.1:1", "device_code": "bench", "registered": true, "device_settings": {}}
JSON

# kiosk <camera source> [VAR=value...]: prints "cpu_seconds painted_frames rss_mib"
# over $secs seconds on the attendance screen.
kiosk() {
    local camera=$1
    shift
    local counter=$work/painted
    rm -f "$counter"
    env "$@" KESTRO_CAMERA="$camera" KESTRO_PAINT_COUNT_FILE="$counter" \
        "$build/src/kestro-attend" >/dev/null 2>&1 &
    local pid=$!
    pids+=($pid)
    sleep 7  # splash, then the attendance screen with the preview running
    local cpu0 n0 cpu1 n1 rss
    cpu0=$(cpu_of $pid); n0=$(count_of "$counter")
    sleep "$secs"
    cpu1=$(cpu_of $pid); n1=$(count_of "$counter"); rss=$(rss_of $pid)
    kill $pid
    wait $pid 2>/dev/null || true
    awk -v a="$cpu0" -v b="$cpu1" -v m="$n0" -v n="$n1" -v r="$rss" 'BEGIN {print b - a, n - m, r}'
}

for size in 1280x720 1920x1080; do
    w=${size%x*}
    h=${size#*x}
    caps="video/x-raw,format=BGR,width=$w,height=$h,framerate=30/1"
    src="videotestsrc is-live=true pattern=black num-buffers=$((secs * 30)) ! $caps"
    read -r _ _ source_cpu < <("$here/reference_pipeline.py" "$src ! fakesink name=sink")
    read -r ref_frames _ ref_cpu < <("$here/reference_pipeline.py" "$src \
        ! videorate drop-only=true ! video/x-raw,framerate=20/1 ! videoflip video-direction=horiz \
        ! videoconvert ! videoscale ! video/x-raw,width=800,height=450 ! ximagesink name=sink")
    read -r kiosk_cpu kiosk_frames kiosk_rss < <(kiosk \
        "videotestsrc is-live=true pattern=black ! $caps ! appsink")
    awk -v s="$source_cpu" -v rc="$ref_cpu" -v rf="$ref_frames" -v kc="$kiosk_cpu" \
        -v kf="$kiosk_frames" -v rss="$kiosk_rss" -v size="$size" -v secs="$secs" 'BEGIN {
        ref = (rc - s) * 1000 / rf
        kiosk = (kc - s) * 1000 / kf
        printf "%s, %d s: source alone %.2f s CPU\n", size, secs, s
        printf "  reference: %4d frames shown, %6.2f ms CPU per shown frame (source excluded)\n", rf, ref
        printf "  kiosk:     %4d frames shown, %6.2f ms CPU per shown frame (source excluded)\n", kf, kiosk
        printf "  kiosk / reference: %.2f\n", kiosk / ref
        printf "  kiosk resident memory after %d s: %.1f MiB\n", secs, rss
    }'
done

# Face guidance (on by default) against guidance off, with a face in front
# of the camera: the astronaut portrait, 1280x720, 30 frames/s.
portrait="filesrc location=/usr/lib/python3/dist-packages/skimage/data/astronaut.png ! pngdec \
    ! videoconvert ! videocrop bottom=224 ! videoscale \
    ! video/x-raw,format=BGR,width=1280,height=720 ! imagefreeze is-live=true \
    ! video/x-raw,framerate=30/1 ! appsink"
read -r on_cpu on_frames _ < <(kiosk "$portrait")
read -r off_cpu off_frames _ < <(kiosk "$portrait" KESTRO_FACE_GUIDANCE=0)
awk -v a="$on_cpu" -v n="$on_frames" -v b="$off_cpu" -v m="$off_frames" 'BEGIN {
    on = a * 1000 / n
    off = b * 1000 / m
    printf "portrait 1280x720, face guidance on:  %4d frames shown, %6.2f ms CPU per shown frame (source included)\n", n, on
    printf "portrait 1280x720, face guidance off: %4d frames shown, %6.2f ms CPU per shown frame (source included)\n", m, off
    printf "  guidance on / off: %.2f\n", on / off
}'

read -r idle_cpu _ idle_rss < <(kiosk /nonexistent/video9)
awk -v c="$idle_cpu" -v secs="$secs" -v rss="$idle_rss" 'BEGIN {
    printf "no camera, attendance screen: %.2f %% of a core, %.1f MiB resident\n", c * 100 / secs, rss
}'
