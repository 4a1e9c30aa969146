#!/usr/bin/env bash
# CPU cost per shown preview frame of the whole kiosk under Xvfb, next to a
# reference GStreamer pipeline that mirrors, converts, scales to 800x450 and
# shows the same black 30 frames/s source at 20 frames/s. The source's own
# cost (videotestsrc alone) is measured and taken off both.
#
#   bench/whole_program.sh <build-dir> [width=1280] [height=720] [seconds=20]
set -euo pipefail
build=$1
w=${2:-1280}
h=${3:-720}
secs=${4:-20}
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
tck=$(getconf CLK_TCK)
cpu_of() { awk -v t="$tck" '{print ($14 + $15) / t}' "/proc/$1/stat"; }
run_cpu() {  # CPU seconds of a command run to its end
  "$@" >/dev/null 2>&1 &
  local pid=$! last=0
  while kill -0 $pid 2>/dev/null; do last=$(cpu_of $pid 2>/dev/null || echo "$last"); sleep 0.2; done
  echo "$last"
}

Xvfb :96 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:96
sleep 1
frames=$((secs * 20))
buffers=$((secs * 30))
caps="video/x-raw,format=BGR,width=$w,height=$h,framerate=30/1"

source_cpu=$(run_cpu gst-launch-1.0 -q videotestsrc is-live=true pattern=black num-buffers=$buffers ! $caps ! fakesink)
reference_cpu=$(run_cpu gst-launch-1.0 -q videotestsrc is-live=true pattern=black num-buffers=$buffers ! $caps \
  ! videorate drop-only=true ! video/x-raw,framerate=20/1 ! videoflip video-direction=horiz ! videoconvert \
  ! videoscale ! video/x-raw,width=800,height=450 ! ximagesink)

# The registered kiosk, its server out of reach (the preview does not need it).
export HOME=$work/home KESTRO_DISCOVERY_ADDRESS=127.0.0.1 OPENCV_LOG_LEVEL=ERROR
mkdir -p "$HOME/.local/share/KestroAttend"
cat > "$HOME/.local/share/KestroAttend/session_json.dat" <<JSON
{"standalone": false, "device_view": {"device": {"deviceCode": "B", "peripherals": [{"connected": true, "blocked": false, "peripheralName": "b", "peripheralCode": "P", "peripheralType": "FACE", "peripheralId": null}]}, "deviceSettings": []}, "server_url": "https://127.0.0.1:1", "device_code": "bench", "registered": true, "device_settings": {}}
JSON
KESTRO_CAMERA="videotestsrc is-live=true pattern=black ! $caps ! appsink" "$build/src/kestro-attend" >/dev/null 2>&1 &
kiosk=$!
pids+=($kiosk)
sleep 7  # splash, then the attendance screen with the preview running
start=$(cpu_of $kiosk)
sleep "$secs"
end=$(cpu_of $kiosk)
kiosk_cpu=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')

awk -v s="$source_cpu" -v r="$reference_cpu" -v k="$kiosk_cpu" -v f=$frames -v w=$w -v h=$h 'BEGIN {
  printf "%dx%d, %d shown frames (20/s), source alone %.2f s CPU\n", w, h, f, s
  printf "reference pipeline: %.2f ms CPU per shown frame (source excluded)\n", (r - s) * 1000 / f
  printf "kiosk:              %.2f ms CPU per shown frame (source excluded)\n", (k - s) * 1000 / f
}'
