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

# apt-get's status lines (APT::Status-Fd) go to this file, for the progress
# line. Under sudo the file is opened by a shell that sudo starts, since sudo
# closes the descriptors it was handed above standard error. apt's messages
# in English (LC_ALL=C), so that the lines can be read.
apt_status=$(mktemp)
trap 'rm -f "$apt_status"' EXIT
apt_get() {
  $SUDO sh -c 'status=$1; shift; exec "$@" 3>>"$status"' sh "$apt_status" \
    env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -o APT::Status-Fd=3 "$@"
}
install() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || return
  fi
  step_says "reading the package lists (apt-get update)"
  apt_get update -q || return
  step_says "choosing the packages"
  : >"$apt_status"
  apt_get install -y -q --no-install-recommends "${need[@]}"
}

# How far the install is: downloading (apt's share of the bytes), then how
# many packages are unpacked and set up of how many apt installs (its
# "N upgraded, M newly installed" line), then the triggers.
packages_progress() {
  local counts total unpacked installed downloaded
  counts=$(sed -nE 's/^([0-9]+) upgraded, ([0-9]+) newly installed.*/\1 \2/p' "$step_log" | tail -1)
  if [ -z "$counts" ]; then
    step_progress=$(head -1 "$STEP_STATUS")
    return
  fi
  total=$((${counts% *} + ${counts#* }))
  unpacked=$(grep -c '^pmstatus:[^:]*:[^:]*:Unpacking ' "$apt_status")
  installed=$(grep -c '^pmstatus:[^:]*:[^:]*:Installed ' "$apt_status")
  if [ "$unpacked" -gt 0 ]; then
    step_progress="$unpacked of $total packages unpacked, $installed set up"
    [ "$installed" -lt "$total" ] || step_progress="all $total packages set up, running their triggers"
  else
    downloaded=$(sed -nE 's/^dlstatus:[^:]*:([0-9]+)[.0-9]*:.*/\1/p' "$apt_status" | tail -1)
    step_progress="downloading $total packages: ${downloaded:-0} %"
  fi
}

if [ ${#need[@]} -eq 0 ]; then
  echo "packages: all ${#packages[@]} there ... 0 s"
else
  step --progress packages_progress "packages: installing ${#need[@]} of ${#packages[@]} with apt-get" install
fi
