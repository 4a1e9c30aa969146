#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a clean folder and starts the
# unpacked program headless far enough to print its start-up lines; checks the
# declared dependencies, the desktop entry and the systemd unit.
#
#   package_test.sh <build-dir>
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null 2>"$work/cpack.err") || fail "cpack: $(cat "$work/cpack.err")"
deb=$(ls "$work"/out/kestro-attend_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package built"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libopencv-videoio libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 libturbojpeg0 libcurl4 libspdlog libyaml-cpp libsecret-1-0 libzbar0 libudev1 fonts-crosextra-carlito opencv-data; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in gnome-keyring gstreamer1.0-plugins-good qt6-speech-flite-plugin qt6-wayland; do
  echo "$recommends" | grep -q "$pkg" || fail "Recommends lacks $pkg: $recommends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/kestro-attend usr/lib/kestro-attend/libkestro-camera-gst.so \
         usr/lib/kestro-attend/libkestro-camera.so usr/lib/kestro-attend/libkestro-speech.so \
         usr/lib/kestro-attend/libkestro-face.so usr/lib/kestro-attend/libkestro-kiosk.so \
         usr/share/kestro-attend/resources/log.yaml \
         usr/share/kestro-attend/resources/ic_launcher.png usr/share/kestro-attend/resources/footer/online.png \
         usr/share/applications/kestro-attend.desktop usr/lib/systemd/user/kestro-attend.service \
         usr/share/pixmaps/kestro-attend.png usr/share/doc/kestro-attend/README.md \
         usr/share/doc/kestro-attend/environment.example; do
  [ -e "$root/$f" ] || fail "missing $f"
done
# Where the unit and README send the operator is in the package.
doc=$(sed -n 's|^Documentation=file://||p' "$root/usr/lib/systemd/user/kestro-attend.service")
[ -e "$root$doc" ] || fail "the unit's Documentation= $doc is not in the package"
for path in $(grep -o '/usr/share/doc/kestro-attend/[a-zA-Z._]*' "$(dirname "$0")/../../README.md" | sort -u); do
  [ -e "$root$path" ] || fail "README names $path, not in the package"
done
dpkg-deb -c "$deb" | grep -q "attendance-sim" && fail "developer tools in the package"
# Speech engines and the face detector load with their modules, after the
# first screen, never with the kiosk; the program itself links Qt, not the kiosk's libraries.
readelf -d "$root/usr/lib/kestro-attend/libkestro-kiosk.so" | grep -Eq 'TextToSpeech|espeak|objdetect' &&
  fail "the kiosk links a speech engine or the face detector itself"
readelf -d "$root/usr/bin/kestro-attend" | grep -Eq 'curl|secret|opencv|zbar' &&
  fail "the program links the kiosk's libraries itself"

desktop-file-validate "$root/usr/share/applications/kestro-attend.desktop" || fail "desktop entry"
# The unit names /usr/bin/kestro-attend; verify it against the unpacked copy.
sed "s|ExecStart=/usr/bin/kestro-attend|ExecStart=$root/usr/bin/kestro-attend|" \
  "$root/usr/lib/systemd/user/kestro-attend.service" > "$work/kestro-attend.service"
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR=$work/run systemd-analyze verify --user "$work/kestro-attend.service" 2>"$work/verify.err" \
  || fail "unit: $(cat "$work/verify.err")"

export HOME=$work/home
mkdir -p "$HOME"
out=$(QT_QPA_PLATFORM=offscreen KESTRO_DISCOVERY_ADDRESS=127.0.0.1 timeout 4 "$root/usr/bin/kestro-attend" 2>"$work/err")
expected="Executable
APP DIR $root/usr/share/kestro-attend
RESOURCE DIRECTORY $root/usr/share/kestro-attend/resources
Application Version:  6.3.0.710"
[ "$out" = "$expected" ] || fail "start-up lines:
$out
--- stderr: $(tail -5 "$work/err")"
grep -q "Main Thread main" "$work/err" || fail "logging not configured from the packaged log.yaml"
echo "package: 1 passed, 0 failed"
