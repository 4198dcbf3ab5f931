#!/usr/bin/env bash
# Packs the Windows installer tavolin-setup-<version>.exe into build/ (or
# $BUILD_DIR) from installer/tavolin.nsi and the built plug-in, reference
# viewer and watchdog; the version is the DLL's own. The build runs it as its
# "installer" target (make installer).
#
#   scripts/installer.sh [--version a.b.c.d] [--out-dir FOLDER]
#
# --version labels the setup with another version (the check uses it to
# build an "older" setup for the upgrade case); --out-dir puts it elsewhere.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")

out_dir="$build"
defines=()
while [ $# -gt 0 ]; do
  case "$1" in
    --version) defines+=("-DVERSION=$2"); shift 2 ;;
    --out-dir) out_dir=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: $0 [--version a.b.c.d] [--out-dir FOLDER]" >&2; exit 2 ;;
  esac
done

for file in "$build/bin/NPTAVOLIN.dll" "$build/bin/reference/TAVOLIN.EXE" "$build/bin/reference/Wardlin.exe"; do
  [ -f "$file" ] || { echo "installer: $file is missing; build it first (make installer)" >&2; exit 1; }
done
mkdir -p "$out_dir"
makensis -V2 -INPUTCHARSET UTF8 \
  -DBIN_DIR="$build/bin" -DREFERENCE_DIR="$build/bin/reference" -DSAMPLES_DIR="$top/samples" \
  -DOUT_DIR="$out_dir" "${defines[@]}" "$top/installer/tavolin.nsi"
echo "installer: $(ls -t "$out_dir"/tavolin-setup-*.exe | head -1)"
