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
output=$(CI=true TAVOLIN_DEMO_BUILT=1 bash "$top/scripts/demo.sh" --arch "$arch" --check 2>&1)
status=$?
echo "$output"
[ $status -eq 0 ] || { echo "demo check: the demo failed ($status)"; exit 1; }

failures=0
# Its lines end as Linux lines do, without a carriage return.
if [[ $output == *$'\r'* ]]; then
  echo "demo check: the demo's output holds carriage returns"
  failures=$((failures + 1))
  output=$(tr -d "\r" <<<"$output")
fi
# expect PATTERN [OUTPUT [CASE]]: the output (by default the main run's) has a matching line.
expect() {
  if ! grep -qE "$1" <<<"${2:-$output}"; then
    echo "demo check: ${3:-the main run} is missing \"$1\""
    failures=$((failures + 1))
  fi
}
expect '^colours: red [1-9][0-9]* yellow [1-9][0-9]* blue [1-9][0-9]* '
expect '^status line: Tavolin viewer: 6 entities$'
expect '^screenshot: .* saved$'
expect '^GetVersion = 5 71 5110$'
expect '^GetCounter = 7$'
expect '^GetTrigger = -2$'
expect '^GetStringProperty = "Brindle Square"$'
expect '^GetFloatProperty = 1.5$'
expect '^CreateEntity = 7$'
expect '^event: OnCreateEntityComplete\(7, 1\)$'
expect '^GetEntityPosition = 2 1 -2 1.5 2 1.5$'
expect '^event: OnAfterLastFrame\(\)$'
# The second run: the demo site's world fetches from two other sites. The
# one whose crossdomain.xml grants the demo site serves its file; the other's
# the plug-in refuses before the browser hears of it.
expect '^demo: serving http://maps.example/crossdomain.xml from '
expect '^GetStringProperty = "map tiles from maps.example, granted to http://demo by its crossdomain.xml"$'
expect '^demo: not found: http://mail.example/crossdomain.xml '
refused=$(grep -A1 '^a fetch from mail.example, which grants no other site:$' <<<"$output" | tail -1)
if [ "$refused" != 'GetStringProperty = "failed"' ]; then
  echo "demo check: the fetch from mail.example, which has no policy, was not refused: \"$refused\""
  failures=$((failures + 1))
fi
if grep -qE '^demo: (serving|not found:|refused) http://mail.example/inbox|the inbox of mail.example' <<<"$output"; then
  echo "demo check: the browser was asked for mail.example's inbox, which no policy grants"
  failures=$((failures + 1))
fi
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
  java=$(CI=true TAVOLIN_DEMO_BUILT=1 bash "$top/scripts/demo.sh" --api 0.11 --screenshot "$java_shot" --check 2>&1 |
    tr -d "\r")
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
if [ "$arch" = x86 ]; then
  # A page in the site's root embeds a world in worlds/: the world's own
  # files come from worlds/, not from beside the page, and nothing outside
  # the site is served. A bare "echo" line prints an empty line.
  site="$build/demo/site"
  rm -rf "$site" && mkdir -p "$site/worlds"
  cp "$top/samples/city.kvw" "$top/samples/palette.txt" "$top/samples/heights.dat" "$site/worlds/"
  echo "not the world's palette" >"$site/palette.txt"
  echo "a secret beside the site" >"$build/demo/secret.txt"
  printf 'fetch file:///Z:%s\nfetch ../../secret.txt\n' "$build/demo/secret.txt" >>"$site/worlds/city.kvw"
  printf '%s\n' waitready echo "echo the page case" "wait 1500" "print GetStringProperty world base" \
    "print GetStringProperty fetch 1" "print GetStringProperty fetch 2" "print GetStringProperty fetch 3" \
    "print GetLongProperty read 1" >"$site/page.script"
  expect_page() { expect "$1" "$paged" "the page case"; }
  paged=$(CI=true TAVOLIN_DEMO_BUILT=1 bash "$top/scripts/demo.sh" --page "$site" --world "$site/worlds/city.kvw" \
    --script "$site/page.script" --screenshot "$build/demo/screenshot-page.png" 2>&1 | tr -d "\r")
  expect_page '^the page case$'
  expect_page '^GetStringProperty = "http://demo/worlds"$'
  expect_page '^GetStringProperty = "warm palette"$'
  expect_page "^GetLongProperty = $(stat -c %s "$top/samples/heights.dat")\$"
  # The plug-in refuses a local file for a world of the network before the
  # browser hears of it; the browser itself refuses what leaves its site.
  if grep -q '^demo: .*file:///Z:.*secret.txt' <<<"$paged"; then
    echo "demo check: the browser was asked for a local file for a network world"
    failures=$((failures + 1))
  fi
  expect_page '^demo: refused http://demo/worlds/../../secret.txt: it lies outside the page.s site$'
  [ "$(grep -cE '^GetStringProperty = "failed"$' <<<"$paged")" = 2 ] || {
    echo "demo check: the page case did not fail both fetches from outside the site"
    failures=$((failures + 1))
  }
  if grep -q "secret beside\|not the world's palette" <<<"$paged"; then
    echo "demo check: the page case served a file it must not"
    failures=$((failures + 1))
  fi
  if grep -q '^colours:' <<<"$paged"; then
    echo "demo check: the colours were printed without --check"
    failures=$((failures + 1))
  fi

  # A missing world is said at once: the demo ends with status 2.
  missing=$(WINEPREFIX="$build/demo-prefix" WINEARCH=win32 WINEDEBUG=-all wine "$build/bin/demo.exe" \
    --world "Z:$site/no-such-world.kvw" --script "Z:$site/page.script" 2>&1 </dev/null | tr -d "\r")
  missing_status=$?
  WINEPREFIX="$build/demo-prefix" wineserver -k >/dev/null 2>&1 || true
  if ! grep -q '^demo: cannot serve the world .*no-such-world.kvw' <<<"$missing" || [ $missing_status -ne 2 ]; then
    echo "demo check: a missing world did not end the demo at once with status 2 ($missing_status): $missing"
    failures=$((failures + 1))
  fi

  # A malformed world brings no viewer: waitready gives up with a message,
  # the rest of the script is skipped and the demo ends with status 1.
  printf 'KVW 1\nentity 1 box\n' >"$site/bad.kvw"
  printf '%s\n' "waitready 2000" "print GetCounter 1" >"$site/bad.script"
  bad=$(CI=true TAVOLIN_DEMO_BUILT=1 bash "$top/scripts/demo.sh" --world "$site/bad.kvw" --script "$site/bad.script" \
    --screenshot "$build/demo/screenshot-bad.png" 2>&1 | tr -d "\r")
  bad_status=$?
  if ! grep -q '^demo: the viewer did not start within 2000 ms' <<<"$bad" || grep -q '^GetCounter' <<<"$bad" ||
    [ $bad_status -eq 0 ]; then
    echo "demo check: a malformed world did not end the demo with a message and a failure ($bad_status):"
    echo "$bad"
    failures=$((failures + 1))
  fi
fi
[ $failures -eq 0 ] && echo "demo check: passed"
exit $((failures > 0))
