#!/usr/bin/env bash
# Starts the real program: the start-up lines come in order, and a broken
# log.yaml stops it with the reason on standard error and a non-zero status.
set -u
program=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
fail() { echo "FAIL: $*"; exit 1; }

out=$(QT_QPA_PLATFORM=offscreen timeout 3 "$program" 2>"$work/err")
status=$?
[ "$status" -eq 124 ] || fail "program ended early with $status: $(cat "$work/err")"
expected="Not Executable
APP DIR $source_dir
RESOURCE DIRECTORY $source_dir/resources
Application Version:  6.3.0.710"
[ "$out" = "$expected" ] || fail "start-up lines differ:
$out"
grep -q "Main Thread main" "$work/err" || fail "no 'Main Thread main' line"
grep -q "No file found!" "$work/err" || fail "no 'No file found!' line"
[ -d "$HOME/.local/share/KestroAttend" ] || fail "data directory not created"

# A copy of the program beside a broken resources folder: it must refuse to start.
# Run from the build tree the program reads the source tree's resources, so the
# broken configurations are tried through the installed layout.
mkdir -p "$work/prefix/bin" "$work/prefix/lib" "$work/prefix/share/kestro-attend/resources"
cp "$program" "$work/prefix/bin/kestro-attend"
# The program without its kiosk module: it says so and stops.
out=$(QT_QPA_PLATFORM=offscreen timeout 5 "$work/prefix/bin/kestro-attend" 2>"$work/err")
status=$?
[ "$status" -eq 1 ] || fail "no kiosk module gave status $status"
grep -q "Cannot load the kiosk $work/prefix/lib/kestro-attend/libkestro-kiosk.so" "$work/err" ||
  fail "no reason for the missing module: $(cat "$work/err")"
cp -r "$(dirname "$program")/../lib/kestro-attend" "$work/prefix/lib/"
for text in "level: [" "level: loud" "- a list"; do
  printf '%s\n' "$text" > "$work/prefix/share/kestro-attend/resources/log.yaml"
  out=$(QT_QPA_PLATFORM=offscreen timeout 5 "$work/prefix/bin/kestro-attend" 2>"$work/err")
  status=$?
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "'$text' gave status $status"
  [ -s "$work/err" ] || fail "'$text' wrote no reason to standard error"
  echo "$out" | head -1 | grep -qx "Executable" || fail "installed layout not recognised: $out"
done
echo "startup: all checks passed"
