#!/usr/bin/env bash
# Usage: bash scripts/demo.sh [OPTION]...
# The main job: installs what is missing, builds the plug-in, the reference
# viewer and watchdog and the demo browser, points a Wine prefix's install
# folder (build/demo-prefix) at the reference programs and shows a world in
# the demo browser, driven by a script. With a display the window stays open
# for a person to use; without one (CI, a server) it runs under Xvfb, saves a
# screenshot once the world shows, prints what the script printed and ends by
# itself. Then, for the sample world and script, a second run shows the
# demo site's world that fetches a file from each of two other sites that the
# demo browser serves (samples/sites): maps.example grants the demo site by
# its crossdomain.xml, mail.example grants no other site, so the plug-in
# refuses that fetch. Prints one line per step (packages, configure, build,
# Wine prefix).
#
# Options:
#   -h, --help           this text
#   --world FILE         the world to show (default: samples/city.kvw)
#   --script FILE        the script that drives the page (default: samples/demo.script)
#   --size WxH           the plug-in area in pixels (default: 480x360)
#   --screenshot FILE    where the screenshot goes without a display
#                        (default: build/demo/screenshot.png, with --arch x64
#                        build/demo/screenshot-x64.png)
#   --api 0.MINOR        the NPAPI version the browser offers: from 0.14 on the
#                        script calls the embed's scriptable object, as pages
#                        of today do; below, the Java class (default: 0.27;
#                        0.11 for the Java path)
#   --delay MS           milliseconds between the streamed chunks of the world,
#                        so that the progress bar can be seen (default: 0)
#   --page FOLDER        the folder of the page that embeds the world, served
#                        as the site; the world lies in it or below it
#                        (default: the world's folder)
#   --sites on|off       the second run on the demo site's world that fetches
#                        from other sites (default: on, but off when --world
#                        or --script is given)
#   --check              also print what the checks compare (the colours of
#                        the plug-in area in the screenshot)
#   --arch x86|x64       the 32-bit demo browser and plug-in (default), or the
#                        64-bit ones (build/x64/bin, in the 64-bit prefix
#                        build/demo-prefix-x64; the viewer stays 32-bit)
# Environment:
#   BUILD_DIR=FOLDER     the build folder (default: build)
#   VERBOSE=1            show the whole output of every step (default: errors
#                        and warnings only)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"

world="$top/samples/city.kvw"
script="$top/samples/demo.script"
size="480x360"
screenshot=""
api=0.27
delay=0
arch=x86
page=""
sites=""
check=()
while [ $# -gt 0 ]; do
  case "$1" in
    --world) world=$(realpath "$2"); sites=${sites:-off}; shift 2 ;;
    --script) script=$(realpath "$2"); sites=${sites:-off}; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --screenshot) screenshot=$(realpath -m "$2"); shift 2 ;;
    --api) api="$2"; shift 2 ;;
    --delay) delay="$2"; shift 2 ;;
    --arch) arch="$2"; shift 2 ;;
    --page) page=$(realpath "$2"); shift 2 ;;
    --sites) sites="$2"; shift 2 ;;
    --check) check=(--check); shift ;;
    *) echo "demo: unknown option $1 (bash $0 --help lists the options)" >&2; exit 2 ;;
  esac
done

sites=${sites:-on}
case "$sites" in
  on|off) ;;
  *) echo "demo: --sites is on or off, not $sites" >&2; exit 2 ;;
esac
if [ -z "$screenshot" ]; then
  if [ "$arch" = x64 ]; then screenshot="$build/demo/screenshot-x64.png"; else screenshot="$build/demo/screenshot.png"; fi
fi
case "$arch" in
  x86) targets=(--target DemoBrowser); browser="$build/bin/demo.exe"; prefix="$build/demo-prefix"
       wine_arch=win32; registry_view=() ;;
  x64) targets=(--target x64); browser="$build/x64/bin/demo.exe"; prefix="$build/demo-prefix-x64"
       wine_arch=win64; registry_view=(/reg:64) ;;
  *) echo "demo: --arch is x86 or x64, not $arch" >&2; exit 2 ;;
esac

if [ -z "${TAVOLIN_DEMO_UNDER_XVFB:-}" ] && [ -z "${TAVOLIN_DEMO_BUILT:-}" ]; then
  bash "$top/scripts/build.sh" "${targets[@]}"
fi
mkdir -p "$(dirname "$screenshot")"

# A prefix of its own with Wine's ordinary (X11) graphics driver, of the
# browser's architecture (with wine64 installed, a new prefix would be
# 64-bit by default). Either way the install folder holds the 32-bit
# reference viewer and watchdog, written to the registry view that the
# plug-in reads (`wine reg` is a 32-bit program, which would write the 32-bit
# view of a 64-bit prefix).
export WINEPREFIX="$prefix"
export WINEARCH=$wine_arch
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

run() {
  step "Wine prefix: ${WINEPREFIX#"$top"/}" prepare_prefix
  wine reg add 'HKLM\Software\Brindlemar\Brindlemar TAVOLIN\Preferences' /v Path /d "Z:$build/bin/reference" /f \
    "${registry_view[@]}" >/dev/null 2>&1
  local started=$SECONDS status=0
  echo "run: the demo browser on $(basename "$world") ..."
  local pages=()
  [ -z "$page" ] || pages=(--page "Z:$page")
  wine "$browser" --world "Z:$world" --script "Z:$script" --size "$size" --api "$api" --delay "$delay" \
    "${pages[@]}" "${check[@]}" "$@" || status=$?
  step_result run $status $((SECONDS - started))
  wineserver -k >/dev/null 2>&1 || true
  [ $status -eq 0 ] && [ "$sites" = on ] || return $status
  # The demo site's world, which fetches from two other sites: the page's
  # folder is samples/sites/demo, the other subfolders of samples/sites are
  # served as the sites they name. Without a display it ends by itself,
  # leaving the screenshot of the sample world as it is.
  local sites_folder="$top/samples/sites" ending=()
  [ -z "${TAVOLIN_DEMO_UNDER_XVFB:-}" ] || ending=(--exit-after 500)
  started=$SECONDS
  echo "run: the demo browser on across.kvw, which fetches from two other sites ..."
  wine "$browser" --world "Z:$sites_folder/demo/across.kvw" --sites "Z:$sites_folder" \
    --script "Z:$sites_folder/demo/across.script" --size "$size" --api "$api" --delay "$delay" "${ending[@]}" ||
    status=$?
  step_result run $status $((SECONDS - started))
  wineserver -k >/dev/null 2>&1 || true
  return $status
}

if [ -n "${TAVOLIN_DEMO_UNDER_XVFB:-}" ]; then
  run --screenshot "Z:$screenshot" --exit-after 500
elif [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  run
else
  # No display: the same script again, inside a virtual one.
  TAVOLIN_DEMO_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$0" --world "$world" --script "$script" --size "$size" --screenshot "$screenshot" --api "$api" --delay "$delay" \
    --arch "$arch" ${page:+--page "$page"} --sites "$sites" "${check[@]}"
  echo "demo: screenshot in $screenshot"
fi
