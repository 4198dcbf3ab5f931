#!/usr/bin/env bash
# Usage: bash scripts/build.sh [CMAKE-BUILD-ARGUMENT]...
# Installs what is missing, configures and builds everything into build/
# (or $BUILD_DIR): NPTAVOLIN.dll, the reference programs, the demo browser,
# the installer and the test programs, in build/bin. Prints one line per
# step, and while the build runs, the share of its steps done in each tree;
# the compilers' errors and warnings are shown whole.
#
# Options:
#   -h, --help         this text
#   --target NAME      build only NAME (default: everything); any other
#                      argument goes to `cmake --build` as well
# Environment:
#   BUILD_DIR=FOLDER   the build folder (default: build)
#   VERBOSE=1          show the whole build output and the compiler commands
#                      (default: errors and warnings only)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"

bash "$top/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  step "configure: ${build#"$top"/}" \
    cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i686-w64-mingw32.cmake"
fi
what=${*:-everything}
step --show --progress build_progress "build: ${what//--target /}" cmake --build "$build" -j "$(nproc)" "$@"
