#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine: the i386
# architecture, Wine with its 32-bit and 64-bit parts, the mingw-w64 i686 and
# x86-64 cross compilers, CMake, the GoogleTest sources, Xvfb for the demo
# without a display, NSIS for the Windows installer and gnuplot for the
# benchmarks' picture. Quick and silent when all is there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
need=()
for pkg in wine wine32:i386 wine64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix \
           binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
           binutils-mingw-w64-x86-64 cmake make googletest xvfb xauth nsis gnuplot-nox; do
  have_pkg "$pkg" || need+=("$pkg")
done

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
