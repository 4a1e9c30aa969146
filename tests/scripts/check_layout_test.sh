#!/usr/bin/env bash
# scripts/check-layout on a scratch copy of the tree: clean as it is, and each
# stray include below, in either include form, is caught and named.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$source_dir/scripts" "$source_dir/src" "$source_dir/tests" "$source_dir/testing" "$work/tree/"
}
copy
"$work/tree/scripts/check-layout" > "$work/out" 2>&1 || fail "the tree itself fails: $(cat "$work/out")"

# file | line added | what the finding must say
cases=(
  'src/core/util/utf8.h|#include <core/kiosk/kiosk_controller.h>|util/ may not include from kiosk/'
  'src/core/util/utf8.h|#include "core/kiosk/kiosk_controller.h"|util/ may not include from kiosk/'
  'src/core/state/session.h|#  include <QString>|Qt in the core'
  'src/core/state/session.h|#include "QString"|Qt in the core'
  'src/core/api/api.h|#include <ui/app.h>|the core includes the UI'
  'src/ui/style/style.h|#include <ui/panels/header.h>|ui/style may not include from ui/panels'
  'src/ui/app.h|#include <testing/test_server.h>|the program includes test code'
  'tests/unit/util/utf8_test.cpp|#include <ui/app.h>|a core test uses Qt'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line finding <<< "$entry"
  copy
  printf '%s\n' "$line" >> "$work/tree/$file"
  if "$work/tree/scripts/check-layout" > "$work/out" 2>&1; then
    fail "'$line' in $file passed"
  fi
  grep -qF "$file: $finding" "$work/out" || fail "'$line' in $file: not named as '$finding': $(cat "$work/out")"
done
echo "check-layout: ${#cases[@]} stray includes caught"
