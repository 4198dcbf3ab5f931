#!/usr/bin/env bash
# Usage: bash scripts/setup.sh
# Installs what the build and the tests need on a Debian machine: the i386
# architecture, Wine with its 32-bit and 64-bit parts, the mingw-w64 i686 and
# x86-64 cross compilers, CMake, the GoogleTest sources, Xvfb for the demo
# without a display, NSIS for the Windows installer and gnuplot for the
# benchmarks' picture (with sudo when not run as root). Prints one line, and
# installs nothing when all is there.
#
# Options:
#   -h, --help   this text
# Environment:
#   VERBOSE=1    show apt's output as it comes (default: only when it fails)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(wine wine32:i386 wine64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
          binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          binutils-mingw-w64-x86-64 cmake make googletest xvfb xauth nsis gnuplot-nox)
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
need=()
for pkg in "${packages[@]}"; do
  have_pkg "$pkg" || need+=("$pkg")
done

install() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || return
  fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q || return
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
}

if [ ${#need[@]} -eq 0 ]; then
  echo "packages: all ${#packages[@]} there ... 0 s"
else
  step "packages: installing ${#need[@]} of ${#packages[@]} with apt-get" install
fi
