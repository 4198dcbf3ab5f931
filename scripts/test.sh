#!/usr/bin/env bash
# Usage: bash scripts/test.sh [CTEST-ARGUMENT]...
# Installs what is missing, builds everything and runs every test program
# under Wine, the 32-bit plug-in's in a private prefix (build/wineprefix), the
# 64-bit plug-in's (names ending in _x64) in a 64-bit one
# (build/x64/wineprefix); exits non-zero when any test fails. Prints one line
# per step (packages, configure, build, Wine prefix), a long step a line every
# 10 s with how far it is, then the tests as they start and end, and when
# ctest has printed nothing for 10 s, which ones still run.
#
# Options:
#   -h, --help         this text
#   CTEST-ARGUMENT     goes to ctest, e.g. -R instance to run only the test
#                      programs whose names match (default: all of them)
# Environment:
#   BUILD_DIR=FOLDER   the build folder (default: build)
#   VERBOSE=1          show the whole output of every step (default: errors
#                      and warnings only)
#   STEP_TICK=SECONDS  how often a long step or the test run says how far it
#                      is when the output is not a terminal (default: 10)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"

bash "$top/scripts/build.sh"
source "$top/scripts/wine-env.sh"
trap stop_wine EXIT

started=$SECONDS
echo "run: the test programs under Wine ..."
cd "$build"
status=0
# ctest prints a test when it starts and when it ends; when it has printed
# nothing for TICK seconds, a line says how many have ended and which run.
ctest_progress() {
  local line partial="" total="?" ended=0 name
  local -A running=()
  while :; do
    if IFS= read -r -t "${STEP_TICK:-10}" line; then
      line=$partial$line
      partial=""
      printf '%s\n' "$line"
      if [[ $line =~ ^\ *Start\ +[0-9]+:\ ([^ ]+) ]]; then
        running[${BASH_REMATCH[1]}]=$SECONDS
      elif [[ $line =~ ^\ *[0-9]+/([0-9]+)\ Test\ +#[0-9]+:\ ([^ ]+) ]]; then
        total=${BASH_REMATCH[1]}
        ended=$((ended + 1))
        unset "running[${BASH_REMATCH[2]}]"
      fi
    elif [ $? -gt 128 ]; then
      partial+=$line
      local names=()
      for name in "${!running[@]}"; do names+=("$name ($((SECONDS - running[$name])) s)"); done
      if [ ${#names[@]} -gt 0 ]; then
        echo "run: $ended of $total test programs ended; running: $(IFS=,; echo "${names[*]}" | sed 's/,/, /g')"
      fi
    else
      [ -z "$partial$line" ] || printf '%s\n' "$partial$line"
      return 0
    fi
  done
}
if verbose; then
  ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
else
  ctest --output-on-failure -j "$(nproc)" "$@" | ctest_progress || status=$?
fi
step_result run $status $((SECONDS - started))
exit $status
