#!/usr/bin/env bash
# Usage: bash scripts/bench.sh [OPTION]...
# Builds everything and runs the benchmarks under Wine: the plug-in's paths
# against the bare platform, measured side by side in one run. Runs them for
# the 64-bit plug-in first (its own table in build/bench-report-x64.txt, in the
# 64-bit prefix), then for the 32-bit one, whose table goes to
# build/bench-report.txt after a table of both plug-ins' ratios side by side.
# Then draws the 32-bit plug-in's curves (world size, entities, embeds,
# concurrent reads; one run each) into build/bench-curves.png with gnuplot. A
# benchmark only reports: the exit code says whether the run could be made,
# never whether a goal was met.
#
# Options:
#   -h, --help          this text
#   --quick             a smaller run of about a quarter of the work (default: the full run)
#   --world-mib N       MiB of world streamed per measurement (default: 64; 16 with --quick)
#   --read-mib N        MiB read in blocks per measurement (default: 64; 16 with --quick)
#   --bytes N           byte reads per measurement (default: 100000; 20000 with --quick)
#   --repetitions N     pairs measured per row after the warm-up pair (default
#                       and least: 15)
#   --only GROUP        one group of rows alone: stream, read, script, frame,
#                       window, scale, memory or curve (default: every row)
#   --no-curve          leave out the curves and their picture (default: drawn)
#   --docs              also copy the table and the picture into docs/benchmarks.md
#                       and docs/bench-curves.png (default: build/ only)
# Environment:
#   BUILD_DIR=FOLDER    the build folder (default: build)
#   VERBOSE=1           show the whole output of every step (default: errors
#                       and warnings only)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"
docs=0
options=()
for option in "$@"; do
  if [ "$option" = "--docs" ]; then docs=1; else options+=("$option"); fi
done

bash "$top/scripts/build.sh"
source "$top/scripts/wine-env.sh"
# A server that already ran for a prefix is reused and left running.
stop_started_servers() {
  if [ $wine_server_started -eq 1 ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ $wine64_server_started -eq 1 ]; then WINEPREFIX=$WINEPREFIX_X64 wineserver -k >/dev/null 2>&1 || true; fi
}
trap stop_started_servers EXIT

report="$build/bench-report.txt"
report64="$build/bench-report-x64.txt"
rows64="$build/bench-rows-x64.txt"
curve="$build/bench-curve.dat"
entities="$build/bench-entities.dat"
embeds="$build/bench-embeds.dat"
reads="$build/bench-reads.dat"
picture="$build/bench-curves.png"
rm -f "$report" "$report64" "$rows64" "$curve" "$entities" "$embeds" "$reads" "$picture"
machine="$(uname -srm), $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true), $(nproc) CPUs"
beside=()
if [ -f "$build/x64/bin/tavolin_bench.exe" ]; then
  started=$SECONDS
  echo "run: the 64-bit tavolin_bench.exe (a few minutes; --quick for less) ..."
  WINEPREFIX=$WINEPREFIX_X64 wine "$build/x64/bin/tavolin_bench.exe" \
    --report "$(WINEPREFIX=$WINEPREFIX_X64 winepath -w "$report64")" \
    --rows "$(WINEPREFIX=$WINEPREFIX_X64 winepath -w "$rows64")" --no-curve --machine "$machine" "${options[@]}"
  step_result run 0 $((SECONDS - started))
  echo "---- table of the 64-bit plug-in in $report64"
  beside=(--beside "$(winepath -w "$rows64")")
fi
started=$SECONDS
echo "run: tavolin_bench.exe (a few minutes; --quick for less) ..."
wine "$build/bin/tavolin_bench.exe" --report "$(winepath -w "$report")" \
  --curve "$(winepath -w "$curve")" --machine "$machine" "${beside[@]}" "${options[@]}"
step_result run 0 $((SECONDS - started))
echo "---- table in $report"

# The picture, when the run measured the curve.
if [ -s "$curve" ]; then
  if command -v gnuplot >/dev/null; then
    caption="$machine, $(wine --version 2>/dev/null || echo Wine), $(date '+%Y-%m-%d %H:%M')"
    terminal="pngcairo size 1200,800 font 'Sans,10'"
    gnuplot -e "set terminal $terminal" -e 'quit' 2>/dev/null || terminal="png size 1200,800"
    gnuplot <<GNUPLOT
set terminal $terminal
set output '$picture'
set termoption noenhanced
set multiplot layout 2,2 title "NPTAVOLIN.dll (32-bit) against the platform's limits, one run each\n$caption"
set grid
set key inside left top box opaque

set title 'world size: the stream vs CreateFile + WriteFile + CloseHandle'
set xlabel 'world size (KiB)'
set ylabel 'MiB/s'
set logscale xy 2
set format x '%g'
plot '$curve' using 1:2 with linespoints lw 2 pt 7 lc rgb '#1f5fbf' title 'plug-in', \
     '$curve' using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb '#1f5fbf' title 'limit'

set title 'time to first painted frame, warm, by entities'
set key inside right bottom box opaque
set xlabel 'entities'
set ylabel 'ms'
unset logscale
set format x '%g'
set yrange [0:*]
plot '$entities' using 1:2 with linespoints lw 2 pt 7 lc rgb '#c0392b' title 'plug-in and viewer', \
     '$entities' using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb '#c0392b' title 'bare program start', \
     '$entities' using 1:(\$3*1.5) with lines dt 3 lc rgb '#777777' title 'goal: 1.5 x bare start'

set title 'embeds: create, destroy, heap per embed'
set key inside right center box opaque
set xlabel 'embeds'
set ylabel 'us per embed'
set y2label 'heap KiB per embed'
set logscale x 10
set y2tics
set y2range [0:*]
plot '$embeds' using 1:2 with linespoints lw 2 pt 7 lc rgb '#2e8b57' title 'create', \
     '$embeds' using 1:3 with linespoints lw 2 pt 5 lc rgb '#8e44ad' title 'destroy', \
     '$embeds' using 1:4 axes x1y2 with linespoints lw 2 pt 6 dt 2 lc rgb '#555555' title 'heap (right)'

set title 'concurrent reads: a 64 KiB block of each read in turn'
set key inside right top box opaque
set xlabel 'reads open and read at once'
set ylabel 'us per block'
unset y2tics
unset y2label
set logscale x 2
plot '$reads' using 1:2 with linespoints lw 2 pt 7 lc rgb '#d35400' title 'median', \
     '$reads' using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb '#d35400' title 'minimum'
unset multiplot
GNUPLOT
    echo "---- picture in $picture"
  else
    echo "bench: gnuplot is missing (scripts/setup.sh installs gnuplot-nox); no picture" >&2
  fi
fi

if [ $docs -eq 1 ]; then
  # The table replaces the first fenced block of docs/benchmarks.md.
  page="$top/docs/benchmarks.md"
  awk -v report="$report" '
    /^```/ && state == 0 {
      print
      while ((getline line < report) > 0) { sub(/\r$/, "", line); print line }
      state = 1; next
    }
    /^```/ && state == 1 { state = 2 }
    state != 1 { print }' "$page" >"$page.new" && mv "$page.new" "$page"
  [ ! -s "$picture" ] || cp "$picture" "$top/docs/bench-curves.png"
  echo "---- docs/benchmarks.md and docs/bench-curves.png refreshed"
fi
