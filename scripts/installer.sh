#!/usr/bin/env bash
# Usage: bash scripts/installer.sh [OPTION]...
# Packs the Windows installer tavolin-setup-<version>.exe into build/ (or
# $BUILD_DIR) from installer/tavolin.nsi and the built plug-ins (32-bit and
# 64-bit), reference viewer and watchdog. The build runs it as its "installer" target (make
# installer).
#
# Options:
#   -h, --help         this text
#   --version a.b.c.d  the version the setup is labelled with (default: the
#                      DLL's own); the check builds an "older" setup with it
#   --out-dir FOLDER   where the setup goes (default: the build folder)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"

out_dir="$build"
defines=()
while [ $# -gt 0 ]; do
  case "$1" in
    --version) defines+=("-DVERSION=$2"); shift 2 ;;
    --out-dir) out_dir=$(realpath -m "$2"); shift 2 ;;
    *) echo "installer: unknown option $1 (bash $0 --help lists the options)" >&2; exit 2 ;;
  esac
done

for file in "$build/bin/NPTAVOLIN.dll" "$build/x64/bin/NPTAVOLIN.dll" "$build/bin/reference/TAVOLIN.EXE" \
            "$build/bin/reference/Wardlin.exe"; do
  [ -f "$file" ] || { echo "installer: $file is missing; build it first (make installer)" >&2; exit 1; }
done
mkdir -p "$out_dir"
makensis -V2 -INPUTCHARSET UTF8 \
  -DBIN_DIR="$build/bin" -DBIN64_DIR="$build/x64/bin" -DREFERENCE_DIR="$build/bin/reference" -DSAMPLES_DIR="$top/samples" \
  -DOUT_DIR="$out_dir" "${defines[@]}" "$top/installer/tavolin.nsi"
echo "installer: $(ls -t "$out_dir"/tavolin-setup-*.exe | head -1)"
