#!/usr/bin/env bash
# Usage: bash scripts/soak.sh [OPTION]...
# The long form of the reliability tests: a hostile viewer sends random,
# partly malformed messages to real embeds while faulty streams run. Builds
# what is needed, prints the figures of the run (also in
# build/soak-report.txt) and exits non-zero when anything that must hold did
# not.
#
# Options:
#   -h, --help        this text
#   --count N         messages the hostile viewer sends (default: 100000)
#   --streams N       faulty streams at least (default: 1000)
#   --seed S          the seed of the random choices (default: 1)
#   --seconds T       the longest the hostile viewer runs, in seconds (default: 1800)
#   --browser B       real: the test browser keeps to what real browsers do,
#                     on a heap that reuses freed addresses; unkind: it also
#                     does what no browser does (default: real). Either way
#                     half the embeds of the stream run meet a browser that
#                     runs plug-ins in a process of their own and neuters its
#                     windows during the calls that run script
#                     (TAVOLIN_BROWSER_PROCESS=plugin: all of them)
#   --arch x86|x64    the 32-bit plug-in (default) or the 64-bit one, in the
#                     64-bit prefix with the same 32-bit hostile viewer
# Environment:
#   BUILD_DIR=FOLDER  the build folder (default: build)
#   FUZZ_WORLDS=N     worlds the viewer's fuzz driver parses (default: 100000)
#   FUZZ_RUNS=N       viewer runs against a lying plug-in window (default: 500)
#   VERBOSE=1         show the whole output of every step (default: errors
#                     and warnings only)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"
count=100000 streams=1000 seed=1 seconds=1800 browser=real arch=x86
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --streams) streams=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --browser) browser=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    *) echo "soak: unknown option $1 (bash $0 --help lists the options)" >&2; exit 2 ;;
  esac
done

bash "$top/scripts/build.sh"
source "$top/scripts/wine-env.sh"
trap stop_wine EXIT

programs="$build/bin" report="$build/soak-report.txt"
case "$arch" in
  x86) ;;
  x64) programs="$build/x64/bin" report="$build/soak-report-x64.txt"; export WINEPREFIX=$WINEPREFIX_X64 ;;
  *) echo "soak: --arch is x86 or x64, not $arch" >&2; exit 2 ;;
esac
rm -f "$report"
export TAVOLIN_RELIABILITY_MESSAGES=$count TAVOLIN_RELIABILITY_STREAMS=$streams
export TAVOLIN_RELIABILITY_SEED=$seed TAVOLIN_RELIABILITY_SECONDS=$seconds
export TAVOLIN_RELIABILITY_BROWSER=$browser
export TAVOLIN_RELIABILITY_REPORT="$(winepath -w "$report" 2>/dev/null)"
started=$SECONDS status=0
echo "run: reliability_tests ($arch) with $count messages, $streams streams, seed $seed, $browser browser ..."
wine "$programs/reliability_tests.exe" || status=$?
step_result run $status $((SECONDS - started))
# The reference viewer's fuzz driver at length, on the same seed (the viewer
# is 32-bit for both browsers); FUZZ_WORLDS and FUZZ_RUNS choose its size.
if [ "$arch" = x86 ]; then
  started=$SECONDS fuzz_status=0
  echo "run: viewer_fuzz with ${FUZZ_WORLDS:-100000} worlds and ${FUZZ_RUNS:-500} viewer runs, seed $seed ..."
  wine "$build/bin/viewer_fuzz.exe" --seed "$seed" --worlds "${FUZZ_WORLDS:-100000}" --runs "${FUZZ_RUNS:-500}" \
    --report "$TAVOLIN_RELIABILITY_REPORT" || fuzz_status=$?
  step_result run $fuzz_status $((SECONDS - started))
  [ $fuzz_status -eq 0 ] || status=$fuzz_status
fi
echo "---- figures (also in $report)"
cat "$report" 2>/dev/null || true
# The URLs of the table that the plug-in must refuse: how many the hostile
# viewer asked for, and how many reached the browser in either run (none may).
if [ -f "$report" ]; then
  read -r fetches reads links < <(sed -n 's/.*URL table sent: fetches allowed [0-9]* refused \([0-9]*\), reads allowed [0-9]* refused \([0-9]*\), links allowed [0-9]* refused \([0-9]*\),.*/\1 \2 \3/p' "$report" | head -1) || true
  reached=$(sed -n 's/^  URLs of the table at the browser: .*, \([0-9]*\) refused ones$/\1/p' "$report" | awk '{n += $1} END {print n + 0}')
  echo "---- refused URLs: the hostile viewer asked for ${fetches:-?} fetches, ${reads:-?} reads and ${links:-?} links of refused URLs; $reached refused URLs reached the browser"
fi
exit $status
