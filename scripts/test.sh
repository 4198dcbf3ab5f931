#!/usr/bin/env bash
# Builds everything and runs every test program under Wine; exits non-zero
# when any test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")

bash "$top/scripts/build.sh"
source "$top/scripts/wine-env.sh"

# One persistent wineserver for the whole run. The first program in a new
# server starts Wine's service processes, which would inherit (and hold open)
# the output pipe of whichever test came first; start them here instead.
wineserver -p 2>/dev/null || true # an already running server is reused
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
