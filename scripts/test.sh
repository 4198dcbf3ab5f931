#!/usr/bin/env bash
# Usage: bash scripts/test.sh [CTEST-ARGUMENT]...
# Installs what is missing, builds everything and runs every test program
# under Wine, the 32-bit plug-in's in a private prefix (build/wineprefix), the
# 64-bit plug-in's (names ending in _x64) in a 64-bit one
# (build/x64/wineprefix); exits non-zero when any test fails. Prints one line per step (packages, configure, build, Wine
# prefix), then the tests as they end.
#
# Options:
#   -h, --help         this text
#   CTEST-ARGUMENT     goes to ctest, e.g. -R instance to run only the test
#                      programs whose names match (default: all of them)
# Environment:
#   BUILD_DIR=FOLDER   the build folder (default: build)
#   VERBOSE=1          show the whole output of every step (default: errors
#                      and warnings only)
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
ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
step_result run $status $((SECONDS - started))
exit $status
