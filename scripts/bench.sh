#!/usr/bin/env bash
# Builds everything and runs the benchmarks under Wine: the plug-in's paths
# against the bare platform, measured side by side in one run. Prints one
# table and writes it to build/bench-report.txt. A benchmark only reports:
# the exit code says whether the run could be made, never whether a goal was
# met. Options go to the benchmark program:
#   bash scripts/bench.sh [--quick] [--world-mib N] [--read-mib N] [--bytes N] [--repetitions N]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")

bash "$top/scripts/build.sh"
source "$top/scripts/wine-env.sh"

# A persistent wineserver for the run; one that already runs for this prefix
# is reused and left running.
if wineserver -p 2>/dev/null; then
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
fi
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null

report="$build/bench-report.txt"
rm -f "$report"
wine "$build/bin/tavolin_bench.exe" --report "$(winepath -w "$report")" "$@"
echo "---- machine: $(uname -srm), $(nproc) CPUs; table also in $report"
