#!/usr/bin/env bash
# Builds everything and runs the benchmarks under Wine: the plug-in's paths
# against the bare platform, measured side by side in one run. Prints one
# table and writes it to build/bench-report.txt, then draws throughput
# against block size into docs/bench-throughput.png with gnuplot. A benchmark
# only reports: the exit code says whether the run could be made, never
# whether a goal was met. Options go to the benchmark program:
#   bash scripts/bench.sh [--quick] [--world-mib N] [--read-mib N] [--bytes N] [--repetitions N] [--no-curve]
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
curve="$build/bench-curve.dat"
rm -f "$report" "$curve"
wine "$build/bin/tavolin_bench.exe" --report "$(winepath -w "$report")" \
  --curve "$(winepath -w "$curve")" "$@"
machine="$(uname -srm), $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true), $(nproc) CPUs"
echo "---- machine: $machine; table also in $report"

# The picture, when the run measured the curve.
if [ -s "$curve" ]; then
  if ! command -v gnuplot >/dev/null; then
    echo "bench: gnuplot is missing (scripts/setup.sh installs gnuplot-nox); no picture" >&2
    exit 0
  fi
  picture="$top/docs/bench-throughput.png"
  caption="$machine, $(wine --version 2>/dev/null || echo Wine), $(date '+%Y-%m-%d %H:%M')"
  terminal="pngcairo size 1000,650 font 'Sans,10'"
  gnuplot -e "set terminal $terminal" -e 'quit' 2>/dev/null || terminal="png size 1000,650"
  gnuplot <<GNUPLOT
set terminal $terminal
set output '$picture'
set termoption noenhanced
set title "NPTAVOLIN.dll throughput against block size, each curve beside its baseline\n$caption"
set xlabel 'block size (KiB)'
set ylabel 'throughput (MiB/s)'
set logscale xy 2
set format x '%g'
set key inside right bottom box opaque
set grid
plot '$curve' using 1:2 with linespoints lw 2 pt 7 lc rgb '#1f5fbf' title 'world stream (NPP_Write, repaint per block)', \
     '$curve' using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb '#1f5fbf' title 'baseline: fwrite of the same blocks', \
     '$curve' using 1:4 with linespoints lw 2 pt 5 lc rgb '#c0392b' title 'block read (PWM_URL_READ_BLOCK, viewer process)', \
     '$curve' using 1:5 with linespoints lw 2 pt 4 dt 2 lc rgb '#c0392b' title 'baseline: bare round trip + fread'
GNUPLOT
  echo "---- picture: $picture"
fi
