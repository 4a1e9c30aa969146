#!/usr/bin/env bash
# CPU cost per preview frame actually shown: the whole kiosk under Xvfb next to
# a reference GStreamer pipeline (mirror, convert, scale to 800x450, show at
# 20 frames/s), both fed the same black 30 frames/s source, at 1280x720 and
# 1920x1080 in one run. Frames are counted where they are shown: the kiosk's
# painted-frame count (KESTRO_PAINT_COUNT_FILE) and the reference sink's
# rendered count. The source's own cost (videotestsrc alone) is measured and
# taken off both. The kiosk runs with its defaults (face guidance on). Also
# prints the kiosk's resident memory at the end of each run, the cost of face
# guidance with a face in front of the camera (guidance on against off, for
# the preview's threads, the analyser and the whole process), and the idle
# attendance screen's CPU without a camera.
#
#   bench/whole_program.sh <build-dir> [seconds=20] [preview|memory|guidance|idle|growth|faults]
#
# The third argument runs that part alone; growth (resident memory after 30 s
# and after the given seconds, in one run) and faults (CPU, page faults and
# memory together against the reference, with a source that allocates every
# frame) run only when named.
set -euo pipefail
build=$(realpath "$1")
secs=${2:-20}
part=${3:-all}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
tck=$(getconf CLK_TCK)
cpu_of() { awk -v t="$tck" '{print ($14 + $15) / t}' "/proc/$1/stat"; }
faults_of() { awk '{print $10}' "/proc/$1/stat"; }  # minor page faults
rss_of() { awk '/^VmRSS/ {print $2 / 1024}' "/proc/$1/status"; }
count_of() { tr -d ' \n' < "$1" 2>/dev/null || echo 0; }

display=:96
Xvfb $display -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1

# A registered kiosk whose server is out of reach: the preview does not need it.
export HOME=$work/home KESTRO_DISCOVERY_ADDRESS=127.0.0.1 OPENCV_LOG_LEVEL=ERROR
mkdir -p "$HOME/.local/share/KestroAttend"
cat > "$HOME/.local/share/KestroAttend/session_json.dat" <<JSON
{"standalone": false, "device_view": {"device": {"deviceCode": "B", "peripherals": [{"connected": true, "blocked": false, "peripheralName": "b", "peripheralCode": "P", "peripheralType": "FACE", "peripheralId": null}]}, "deviceSettings": []}, "server_url": "https://127.0.0.1:1", "device_code": "bench", "registered": true, "device_settings": {}}
JSON

# CPU seconds of the kiosk's threads named by the pattern (the preview's:
# the UI thread "main" and the "camera" thread; or the face analyser's).
threads_cpu() {
    local pid=$1 pattern=$2 total=0 task
    for task in /proc/"$pid"/task/*; do
        if grep -qxE "$pattern" "$task/comm" 2>/dev/null; then
            # schedstat: nanoseconds on a CPU, finer than the clock ticks of stat
            total=$(awk -v sum="$total" '{print sum + $1 / 1e9}' "$task/schedstat")
        fi
    done
    echo "$total"
}
PREVIEW_THREADS='main|camera'
ANALYSIS_THREAD='face-analysis'

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# kiosk <camera source> [VAR=value...]: prints "cpu_seconds painted_frames
# rss_mib preview_threads_cpu analysis_thread_cpu rss_max_mib minor_faults"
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
    local cpu0 n0 p0 a0 cpu1 n1 p1 a1 rss rss_max f0 f1
    cpu0=$(cpu_of $pid); n0=$(count_of "$counter"); f0=$(faults_of $pid)
    p0=$(threads_cpu $pid "$PREVIEW_THREADS"); a0=$(threads_cpu $pid "$ANALYSIS_THREAD")
    # Resident memory moves by a frame or two as buffers come and go: the
    # median and the highest of 25 readings over the last 5 s.
    sleep $((secs > 5 ? secs - 5 : 0))
    local readings=()
    for _ in $(seq 25); do readings+=("$(rss_of $pid)"); sleep 0.2; done
    rss=$(printf '%s\n' "${readings[@]}" | median)
    rss_max=$(printf '%s\n' "${readings[@]}" | sort -g | tail -1)
    cpu1=$(cpu_of $pid); n1=$(count_of "$counter"); f1=$(faults_of $pid)
    p1=$(threads_cpu $pid "$PREVIEW_THREADS"); a1=$(threads_cpu $pid "$ANALYSIS_THREAD")
    kill $pid
    wait $pid 2>/dev/null || true
    awk -v a="$cpu0" -v b="$cpu1" -v m="$n0" -v n="$n1" -v r="$rss" \
        -v p0="$p0" -v p1="$p1" -v a0="$a0" -v a1="$a1" -v rm="$rss_max" -v f0="$f0" -v f1="$f1" \
        'BEGIN {print b - a, n - m, r, p1 - p0, a1 - a0, rm, f1 - f0}'
}

for size in 1280x720 1920x1080; do
    [ "$part" = all ] || [ "$part" = preview ] || break
    w=${size%x*}
    h=${size#*x}
    caps="video/x-raw,format=BGR,width=$w,height=$h,framerate=30/1"
    src="videotestsrc is-live=true pattern=black num-buffers=$((secs * 30)) ! $caps"
    read -r _ _ source_cpu < <("$here/reference_pipeline.py" "$src ! fakesink name=sink")
    read -r ref_frames _ ref_cpu < <("$here/reference_pipeline.py" "$src \
        ! videorate drop-only=true ! video/x-raw,framerate=20/1 ! videoflip video-direction=horiz \
        ! videoconvert ! videoscale ! video/x-raw,width=800,height=450 ! ximagesink name=sink")
    read -r kiosk_cpu kiosk_frames kiosk_rss _ < <(kiosk \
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

# Whole-program resident memory with a camera that delivers a new buffer
# every frame, as a real one does: the astronaut portrait (a face in front of
# the camera) with the running time written over it (timeoverlay: a new
# buffer each frame) at 1280x720 and 1920x1080, face guidance on and off,
# after $secs s on the attendance screen (the figure is after 30 s: run with
# 30), next to a minimal Qt Widgets window. The still portrait (imagefreeze
# hands the same buffer on again and again) follows as a second line.
portrait_at() {  # portrait_at <width> <height> <still|live>
    local per_frame=""
    [ "$3" = live ] && per_frame="! timeoverlay ! videoconvert ! video/x-raw,format=BGR"
    echo "filesrc location=/usr/lib/python3/dist-packages/skimage/data/astronaut.png ! pngdec \
        ! videoconvert ! videocrop bottom=224 ! videoscale \
        ! video/x-raw,format=BGR,width=$1,height=$2 ! imagefreeze is-live=true \
        ! video/x-raw,framerate=30/1 $per_frame ! appsink"
}
for size in 1280x720 1920x1080; do
    [ "$part" = all ] || [ "$part" = memory ] || break
    w=${size%x*}
    h=${size#*x}
    read -r _ _ on_rss _ _ on_max _ < <(kiosk "$(portrait_at "$w" "$h" live)")
    read -r _ _ off_rss _ _ off_max _ < <(kiosk "$(portrait_at "$w" "$h" live)" KESTRO_FACE_GUIDANCE=0)
    read -r _ _ still_rss _ < <(kiosk "$(portrait_at "$w" "$h" still)")
    "$build/bench/bench_min_window" >/dev/null 2>&1 &
    ref=$!
    pids+=($ref)
    sleep 2
    ref_rss=$(rss_of $ref)
    kill $ref
    wait $ref 2>/dev/null || true
    awk -v on="$on_rss" -v off="$off_rss" -v still="$still_rss" -v ref="$ref_rss" -v size="$size" \
        -v secs="$secs" -v onmax="$on_max" -v offmax="$off_max" 'BEGIN {
        printf "%s, resident memory over the last 5 s of %d s (median, highest), live camera: kiosk guidance on %.1f MiB (%.1f), off %.1f MiB (%.1f); minimal Qt window %.1f MiB\n", size, secs, on, onmax, off, offmax, ref
        printf "%s, still portrait (one buffer handed on again): guidance on %.1f MiB\n", size, still
    }'
done

# Growth: the live portrait at 1920x1080, guidance on, resident memory after
# 30 s and after $secs s in one run (the figure is after 10 min: run with 600).
if [ "$part" = growth ]; then
    counter=$work/painted
    env KESTRO_CAMERA="$(portrait_at 1920 1080 live)" KESTRO_PAINT_COUNT_FILE="$counter" \
        "$build/src/kestro-attend" >/dev/null 2>&1 &
    pid=$!
    pids+=($pid)
    sleep 37
    early=$(rss_of $pid)
    sleep $((secs - 30))
    late=$(rss_of $pid)
    frames=$(count_of "$counter")
    kill $pid
    wait $pid 2>/dev/null || true
    awk -v a="$early" -v b="$late" -v secs="$secs" -v n="$frames" 'BEGIN {
        printf "1920x1080 live, guidance on: %.1f MiB after 30 s, %.1f MiB after %d s (%+.1f MiB), %d frames painted\n", a, b, secs, b - a, n
    }'
    exit 0
fi

# CPU, page faults and memory together, guidance on, for three scenes at
# 640x480 and 1920x1080: an empty (black) scene, the still portrait, and the
# portrait from a source that allocates a new buffer every frame
# (timeoverlay): the kiosk with its allocator settings, the kiosk with the
# fixed 1 MiB mmap threshold it once set (through GLIBC_TUNABLES, for
# comparison in the same run), and the reference pipeline showing the same
# source mirrored and scaled in a window, each for $secs s.
if [ "$part" = faults ]; then
    # scene_source <scene> <width> <height> <frames>: the camera as a pipeline
    # description without its sink (frames 0: endless).
    scene_source() {
        local count=""
        [ "$4" -gt 0 ] && count="num-buffers=$4"
        case $1 in
            empty) echo "videotestsrc is-live=true pattern=black $count \
                ! video/x-raw,format=BGR,width=$2,height=$3,framerate=30/1" ;;
            still | live)
                local per_frame=""
                [ "$1" = live ] && per_frame="! timeoverlay ! videoconvert ! video/x-raw,format=BGR"
                echo "filesrc location=/usr/lib/python3/dist-packages/skimage/data/astronaut.png \
                    ! pngdec ! videoconvert ! videocrop bottom=224 ! videoscale \
                    ! video/x-raw,format=BGR,width=$2,height=$3 ! imagefreeze is-live=true $count \
                    ! video/x-raw,framerate=30/1 $per_frame" ;;
        esac
    }
    old_threshold=GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1048576:glibc.malloc.arena_max=2
    echo "guidance on, $secs s each; scenes: empty (black), still (the portrait, one buffer" \
        "handed on again), live (the portrait with a new buffer every frame)"
    for size in 640x480 1920x1080; do
        w=${size%x*}
        h=${size#*x}
        for scene in empty still live; do
            read -r ref_frames _ ref_cpu < <("$here/reference_pipeline.py" \
                "$(scene_source $scene "$w" "$h" $((secs * 30))) \
                ! videoflip video-direction=horiz ! videoconvert ! videoscale \
                ! video/x-raw,width=800,height=450 ! ximagesink name=sink")
            read -r k_cpu k_frames k_rss _ _ _ k_faults < <(kiosk \
                "$(scene_source $scene "$w" "$h" 0) ! appsink")
            read -r o_cpu o_frames o_rss _ _ _ o_faults < <(kiosk \
                "$(scene_source $scene "$w" "$h" 0) ! appsink" "$old_threshold")
            awk -v name="$size $scene" -v secs="$secs" -v rc="$ref_cpu" -v rf="$ref_frames" \
                -v kc="$k_cpu" -v kf="$k_frames" -v kr="$k_rss" -v kp="$k_faults" \
                -v oc="$o_cpu" -v of="$o_frames" -v or="$o_rss" -v op="$o_faults" 'BEGIN {
                printf "%s:\n", name
                printf "  reference pipeline:          %5.1f %% of a core, %4d frames shown\n", rc * 100 / secs, rf
                printf "  kiosk:                       %5.1f %% of a core, %4d frames painted, %6.0f page faults/s, %5.1f MiB resident; CPU / reference %.2f\n", kc * 100 / secs, kf, kp / secs, kr, kc / rc
                printf "  kiosk, fixed mmap threshold: %5.1f %% of a core, %4d frames painted, %6.0f page faults/s, %5.1f MiB resident; CPU / reference %.2f\n", oc * 100 / secs, of, op / secs, or, oc / rc
            }'
        done
    done
    exit 0
fi

# Face guidance (on by default) against guidance off, with a face in front
# of the camera: the astronaut portrait at 1280x720, 30 frames/s, once still
# and once under faint moving noise (a grainy sensor: no two pictures alike,
# so every analysis searches). The preview's cost is that of the threads that
# make and paint it (the UI thread and the camera thread); the analyser's own
# thread is counted apart, and the whole process (camera source included).
astronaut="filesrc location=/usr/lib/python3/dist-packages/skimage/data/astronaut.png ! pngdec \
    ! videoconvert ! videocrop bottom=224 ! videoscale"
still="$astronaut ! video/x-raw,format=BGR,width=1280,height=720 ! imagefreeze is-live=true \
    ! video/x-raw,framerate=30/1 ! appsink"
grainy="compositor name=mix sink_1::alpha=0.1 ! videoconvert \
    ! video/x-raw,format=BGR,width=1280,height=720 ! appsink \
    $astronaut ! video/x-raw,format=BGRA,width=1280,height=720 ! imagefreeze is-live=true \
    ! video/x-raw,framerate=30/1 ! mix.sink_0 \
    videotestsrc is-live=true pattern=snow \
    ! video/x-raw,format=BGRA,width=1280,height=720,framerate=30/1 ! mix.sink_1"
# On and off take turns, three times each, so that a slow spell of a shared
# machine does not fall on one side only; the ratio is that of the medians.
for scene in still grainy; do
    [ "$part" = all ] || [ "$part" = guidance ] || break
    echo "portrait 1280x720, $scene: face guidance on / off, $secs s each, three turns"
    : > "$work/on"
    : > "$work/off"
    for turn in 1 2 3; do
        read -r on_cpu on_frames _ on_preview on_analysis < <(kiosk "${!scene}")
        read -r off_cpu off_frames _ off_preview _ < <(kiosk "${!scene}" KESTRO_FACE_GUIDANCE=0)
        awk -v a="$on_cpu" -v n="$on_frames" -v pa="$on_preview" -v an="$on_analysis" \
            -v secs="$secs" 'BEGIN {print pa * 1000 / n, a * 1000 / n, an * 100 / secs}' >> "$work/on"
        awk -v b="$off_cpu" -v m="$off_frames" -v pb="$off_preview" \
            'BEGIN {print pb * 1000 / m, b * 1000 / m}' >> "$work/off"
        awk -v turn="$turn" -v n="$on_frames" -v m="$off_frames" '
            FILENAME == ARGV[1] {on = $0} FILENAME == ARGV[2] {off = $0}
            END {split(on, a, " "); split(off, b, " ")
                 printf "  turn %d: frames shown %d / %d; ms CPU per shown frame: preview threads %.2f / %.2f, whole process %.2f / %.2f; analyser %.1f %% of a core\n", \
                     turn, n, m, a[1], b[1], a[2], b[2], a[3]}' \
            <(tail -1 "$work/on") <(tail -1 "$work/off")
    done
    on_preview=$(cut -d' ' -f1 "$work/on" | median)
    off_preview=$(cut -d' ' -f1 "$work/off" | median)
    on_whole=$(cut -d' ' -f2 "$work/on" | median)
    off_whole=$(cut -d' ' -f2 "$work/off" | median)
    analysis=$(cut -d' ' -f3 "$work/on" | median)
    awk -v pa="$on_preview" -v pb="$off_preview" -v a="$on_whole" -v b="$off_whole" \
        -v an="$analysis" 'BEGIN {
        printf "  medians: preview threads %.2f / %.2f ms, ratio %.2f; whole process %.2f / %.2f ms, ratio %.2f (source included); analyser %.1f %% of a core\n", \
            pa, pb, pa / pb, a, b, a / b, an
    }'
done

[ "$part" = all ] || [ "$part" = idle ] || exit 0
read -r idle_cpu _ idle_rss _ < <(kiosk /nonexistent/video9)
awk -v c="$idle_cpu" -v secs="$secs" -v rss="$idle_rss" 'BEGIN {
    printf "no camera, attendance screen: %.2f %% of a core, %.1f MiB resident\n", c * 100 / secs, rss
}'
