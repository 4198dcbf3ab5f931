#!/usr/bin/env bash
# The long form of the reliability tests: a hostile viewer sends --count
# messages (default 100000) and at least --streams faulty streams (default
# 1000) run, both from --seed (default 1). Prints the figures of the run and
# exits non-zero when anything that must hold did not.
#   bash scripts/soak.sh --count 100000 --streams 1000 --seed 1 [--seconds 1800]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
count=100000 streams=1000 seed=1 seconds=1800
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --streams) streams=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "usage: $0 [--count N] [--streams N] [--seed S] [--seconds T]" >&2; exit 2 ;;
  esac
done

bash "$top/scripts/build.sh"
source "$top/scripts/wine-env.sh"
wineserver -p 2>/dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null

report="$build/soak-report.txt"
rm -f "$report"
export TAVOLIN_RELIABILITY_MESSAGES=$count TAVOLIN_RELIABILITY_STREAMS=$streams
export TAVOLIN_RELIABILITY_SEED=$seed TAVOLIN_RELIABILITY_SECONDS=$seconds
export TAVOLIN_RELIABILITY_REPORT="$(winepath -w "$report" 2>/dev/null)"
status=0
wine "$build/bin/reliability_tests.exe" || status=$?
echo "---- figures (also in $report)"
cat "$report" 2>/dev/null || true
exit $status
