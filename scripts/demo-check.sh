#!/usr/bin/env bash
# Runs the main job as CI does (no display) and checks what it shows: the
# world's colours in the plug-in area, the viewer's text in the status line,
# and the sample script's results. With --arch x64 the same for the 64-bit
# demo browser and plug-in, whose screenshot must also be the 32-bit one's
# (build/demo/screenshot.png, when the 32-bit check has made it).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
arch=x86
if [ "${1:-}" = "--arch" ]; then arch=${2:-}; fi
output=$(CI=true TAVOLIN_DEMO_BUILT=1 bash "$top/scripts/demo.sh" --arch "$arch" 2>&1 | tr -d "\r")
status=$?
echo "$output"
[ $status -eq 0 ] || { echo "demo check: the demo failed ($status)"; exit 1; }

failures=0
expect() {
  if ! grep -qE "$1" <<<"$output"; then
    echo "demo check: missing \"$1\""
    failures=$((failures + 1))
  fi
}
expect '^colours: red [1-9][0-9]* yellow [1-9][0-9]* blue [1-9][0-9]* '
expect '^status line: Tavolin viewer: 6 entities$'
expect '^screenshot: .* saved$'
expect '^GetVersion = +5 71 5110$'
expect '^GetCounter = 7$'
expect '^GetTrigger = -2$'
expect '^GetStringProperty = "Brindle Square"$'
expect '^GetFloatProperty = 1.5$'
expect '^CreateEntity = 7$'
expect '^event: OnCreateEntityComplete\(7, 1\)$'
expect '^GetEntityPosition = +2 1 -2 1.5 2 1.5$'
expect '^event: OnAfterLastFrame\(\)$'
if [ "$arch" = x64 ]; then
  if [ ! -f "$build/demo/screenshot.png" ]; then
    echo "demo check: no 32-bit screenshot to compare with (run the 32-bit check first)"
  elif cmp -s "$build/demo/screenshot.png" "$build/demo/screenshot-x64.png"; then
    echo "demo check: the 64-bit screenshot is the 32-bit one"
  else
    echo "demo check: the 64-bit screenshot differs from the 32-bit one"
    failures=$((failures + 1))
  fi
fi
if [ "$arch" = x86 ]; then
  # The same script through the Java class of older browsers: the same
  # results, events and picture as through the scriptable object.
  java_shot="$build/demo/screenshot-java.png"
  java=$(CI=true TAVOLIN_DEMO_BUILT=1 bash "$top/scripts/demo.sh" --api 0.11 --screenshot "$java_shot" 2>&1 | tr -d "\r")
  results() { grep -E '^([A-Z][A-Za-z]+ = |event: |screenshot: |colours: |status line: )' <<<"$1" | sed 's/^screenshot: [^ ]* /screenshot: /'; }
  if [ "$(results "$output")" != "$(results "$java")" ]; then
    echo "demo check: the Java path printed other results:"
    diff <(results "$output") <(results "$java")
    failures=$((failures + 1))
  elif ! cmp -s "$build/demo/screenshot.png" "$java_shot"; then
    echo "demo check: the Java path's screenshot differs"
    failures=$((failures + 1))
  else
    echo "demo check: the Java path printed the same results and the same picture"
  fi
fi
[ $failures -eq 0 ] && echo "demo check: passed"
exit $((failures > 0))
