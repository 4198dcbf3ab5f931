#!/usr/bin/env bash
# Usage: bash scripts/bench.sh [OPTION]...
# Builds everything and runs the benchmarks under Wine: the plug-in's paths
# against the bare platform, measured side by side in one run. Runs them for
# the 64-bit plug-in first (its own table in build/bench-report-x64.txt, in the
# 64-bit prefix), then for the 32-bit one, whose table goes to
# build/bench-report.txt after a table of both plug-ins' ratios side by side.
# Then draws the 32-bit plug-in's throughput against block size into
# build/bench-throughput.png with gnuplot. A
# benchmark only reports: the exit code says whether the run could be made,
# never whether a goal was met.
#
# Options:
#   -h, --help          this text
#   --quick             a smaller run of about a quarter of the work (default: the full run)
#   --world-mib N       MiB of world streamed per measurement (default: 64; 16 with --quick)
#   --read-mib N        MiB read in blocks per measurement (default: 64; 16 with --quick)
#   --bytes N           byte reads per measurement (default: 100000; 20000 with --quick)
#   --repetitions N     pairs measured per row (default: 7; 5 with --quick)
#   --no-curve          leave out the throughput picture (default: drawn)
#   --docs              also copy the table and the picture into docs/benchmarks.md
#                       and docs/bench-throughput.png (default: build/ only)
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
picture="$build/bench-throughput.png"
rm -f "$report" "$report64" "$rows64" "$curve" "$picture"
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
plot '$curve' using 1:2 with linespoints lw 2 pt 7 lc rgb '#1f5fbf' title 'world stream (NPP_Write, picture redrawn where it changes)', \
     '$curve' using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb '#1f5fbf' title 'baseline: fwrite of the same blocks', \
     '$curve' using 1:4 with linespoints lw 2 pt 5 lc rgb '#c0392b' title 'block read (PWM_URL_READ_BLOCK, viewer process)', \
     '$curve' using 1:5 with linespoints lw 2 pt 4 dt 2 lc rgb '#c0392b' title 'baseline: bare round trip + fread'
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
  [ ! -s "$picture" ] || cp "$picture" "$top/docs/bench-throughput.png"
  echo "---- docs/benchmarks.md and docs/bench-throughput.png refreshed"
fi
