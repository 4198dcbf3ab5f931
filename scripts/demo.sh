#!/usr/bin/env bash
# The main job: builds the plug-in, the reference viewer and watchdog and the
# demo browser, points a Wine prefix's install folder at the reference
# programs, and shows the sample world with the sample script. With a display
# the window stays open for a person to use; without one it runs under Xvfb,
# saves a screenshot once the world shows, prints what the script printed and
# ends by itself.
#
#   scripts/demo.sh [--world FILE] [--script FILE] [--size WxH] [--screenshot FILE.png] [--api MINOR] [--delay MS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")

world="$top/samples/city.kvw"
script="$top/samples/demo.script"
size="480x360"
screenshot="$build/demo/screenshot.png"
api=11
delay=0
while [ $# -gt 0 ]; do
  case "$1" in
    --world) world=$(realpath "$2"); shift 2 ;;
    --script) script=$(realpath "$2"); shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --screenshot) screenshot=$(realpath -m "$2"); shift 2 ;;
    --api) api="$2"; shift 2 ;;
    --delay) delay="$2"; shift 2 ;;
    *) echo "usage: $0 [--world FILE] [--script FILE] [--size WxH] [--screenshot FILE.png] [--api MINOR] [--delay MS]" >&2; exit 2 ;;
  esac
done

if [ -z "${TAVOLIN_DEMO_UNDER_XVFB:-}" ] && [ -z "${TAVOLIN_DEMO_BUILT:-}" ]; then
  bash "$top/scripts/setup.sh"
  bash "$top/scripts/build.sh" --target DemoBrowser >/dev/null
fi
mkdir -p "$(dirname "$screenshot")"

# A prefix of its own with Wine's ordinary (X11) graphics driver.
export WINEPREFIX="$build/demo-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

run() {
  if [ ! -f "$WINEPREFIX/.tavolin-ready" ]; then
    rm -rf "$WINEPREFIX"
    WINEARCH=win32 wineboot -i >/dev/null 2>&1
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX/.tavolin-ready"
  fi
  wine reg add 'HKLM\Software\Brindlemar\Brindlemar TAVOLIN\Preferences' /v Path /d "Z:$build/bin/reference" /f >/dev/null 2>&1
  local started=$SECONDS
  wine "$build/bin/demo.exe" --world "Z:$world" --script "Z:$script" --size "$size" --api "$api" --delay "$delay" "$@"
  echo "demo: ran for about $((SECONDS - started)) s"
  wineserver -k >/dev/null 2>&1 || true
}

if [ -n "${TAVOLIN_DEMO_UNDER_XVFB:-}" ]; then
  run --screenshot "Z:$screenshot" --exit-after 500
elif [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  run
else
  # No display: the same script again, inside a virtual one.
  TAVOLIN_DEMO_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$0" --world "$world" --script "$script" --size "$size" --screenshot "$screenshot" --api "$api" --delay "$delay"
  echo "demo: screenshot in $screenshot"
fi
