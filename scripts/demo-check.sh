#!/usr/bin/env bash
# Runs the main job as CI does (no display) and checks what it shows: the
# world's colours in the plug-in area, the viewer's text in the status line,
# and the sample script's results.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
output=$(CI=true TAVOLIN_DEMO_BUILT=1 bash "$top/scripts/demo.sh" 2>&1 | tr -d "\r")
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
[ $failures -eq 0 ] && echo "demo check: passed"
exit $((failures > 0))
