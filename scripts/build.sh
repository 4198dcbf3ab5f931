#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/
# (or $BUILD_DIR): NPTAVOLIN.dll and the test programs in build/bin.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")

bash "$top/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i686-w64-mingw32.cmake" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" "$@"
