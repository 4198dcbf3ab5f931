#!/usr/bin/env bash
# Usage: bash scripts/installer-check.sh [--arch x64]   (-h, --help: this text)
# Checks the Windows installer in a Wine prefix of its own (build/installer-prefix,
# 32-bit Windows: the 32-bit plug-in alone), under Xvfb; the prefix is
# removed when the check passes and kept for a look when it fails. With --arch x64 the
# same in a 64-bit prefix (build/installer-prefix-x64): there the 64-bit
# plug-in is installed too (x64\NPTAVOLIN.dll), the install folder and its
# registration are in the 64-bit view of the registry as well, the 64-bit demo
# browser shows the world through it, and the uninstall removes both. In both:
#   - an older version, installed silently, is upgraded where it is by a
#     silent install of this one without /D: files replaced, one registration;
#   - installing this version into another folder removes the copy in the
#     first one without running anything of that folder (its uninstaller
#     replaced by a program that logs its start stays unrun); installing it
#     again changes nothing and duplicates nothing;
#   - a folder that holds the user's own readme.txt and sample keeps them,
#     through the install and the removal of that copy;
#   - the installed files are the built ones, and every registry value the
#     installer writes reads back as expected;
#   - the older setup refuses to go over this newer version;
#   - the demo browser, run from the folder the registration's "Path" names,
#     shows the installed sample world with the installed viewer;
#   - a silent uninstall, while a browser runs a world, ends the installed
#     viewer and watchdog, removes every file, key and value the installer
#     wrote and leaves the user's files and other products' keys alone.
#   - a first install without /D goes to the default folder, C:\Program Files\Tavolin
#     on 32-bit Windows and C:\Program Files (x86)\Tavolin on 64-bit Windows (the
#     setup is a 32-bit program), and its uninstall removes it all.
# It builds nothing but the older setup; run it after the build (make installer).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$top/build}")
source "$top/scripts/common.sh"
answer_help "$@"
arch=x86
if [ "${1:-}" = "--arch" ]; then arch=${2:-}; fi
case "$arch" in
  x86) suffix="" wine_arch=win32 ;;
  x64) suffix="-x64" wine_arch=win64 ;;
  *) echo "installer check: --arch is x86 or x64, not $arch" >&2; exit 2 ;;
esac

if [ -z "${TAVOLIN_INSTALLER_UNDER_XVFB:-}" ]; then
  TAVOLIN_INSTALLER_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

version=$(grep -oE '^project\(.* VERSION [0-9.]+' "$top/CMakeLists.txt" | grep -oE '[0-9.]+$')
older=5.70.0.5000
setup="$build/tavolin-setup-$version.exe"
work="$build/installer-check$suffix"
folder='C:\Program Files\Tavolin'
older_folder='C:\Program Files\Tavolin Old'
plugin_key="HKLM\\Software\\MozillaPlugins\\@brindlemar.com/Tavolin,version=$version"
older_plugin_key="HKLM\\Software\\MozillaPlugins\\@brindlemar.com/Tavolin,version=$older"
preferences_key='HKLM\Software\Brindlemar\Brindlemar TAVOLIN\Preferences'
product_key='HKLM\Software\Brindlemar\Brindlemar TAVOLIN'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindlemar Tavolin'
# Keys of other products, which neither the installer nor the uninstaller may touch.
other_plugin_key='HKLM\Software\MozillaPlugins\@example.org/Other,version=1.0'
other_product_key='HKLM\Software\Brindlemar\Brindlemar Other'

failures=0
fail() {
  echo "installer check: FAIL: $*"
  failures=$((failures + 1))
}
say() { echo "installer check: $*"; }
# Runs a setup. NSIS takes everything after "/D=" as the folder and no quotes
# around it, so the folder goes in as separate words, which Wine joins with
# single spaces into the command line. Unix keeps the low 8 bits of the exit
# code.
run_setup() {
  local program="$1" flag="$2" words=()
  if [ $# -gt 2 ]; then read -ra words <<<"/D=$3"; fi
  wine "$program" "$flag" "${words[@]}"
}
now_ms() { date +%s%3N; }

[ -f "$setup" ] || { echo "installer check: $setup is missing (make installer)"; exit 1; }
[ -f "$build/bin/demo.exe" ] || { echo "installer check: $build/bin/demo.exe is missing (make)"; exit 1; }

export WINEPREFIX="$build/installer-prefix$suffix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEARCH=$wine_arch prepare_prefix >/dev/null 2>&1 || { echo "installer check: cannot make the prefix $WINEPREFIX"; exit 1; }
wineserver -p 2>/dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
drive_c="$WINEPREFIX/drive_c"
unix_folder="$drive_c/Program Files/Tavolin"
unix_older_folder="$drive_c/Program Files/Tavolin Old"

# The registry views the installer writes: `wine reg` is a 32-bit program and
# so reads and writes the 32-bit view, the installer's own; in a 64-bit
# prefix, /reg:64 reaches the 64-bit one.
view64=/reg:64
views=("")
if [ "$arch" = x64 ]; then views+=("$view64"); fi

# What a run before this one may have left behind.
rm -rf "$unix_folder" "$unix_older_folder" "$work"
mkdir -p "$work"
for view in "${views[@]}"; do
  for key in 'HKLM\Software\Brindlemar' 'HKLM\Software\MozillaPlugins' "$uninstall_key"; do
    wine reg delete "$key" /f $view >/dev/null 2>&1
  done
  wine reg add "$other_plugin_key" /v Path /d 'C:\Other\npother.dll' /f $view >/dev/null 2>&1
  wine reg add "$other_product_key" /v Keep /d yes /f $view >/dev/null 2>&1
done

# A key with its values and subkeys as "reg query /s" prints them, without
# blank lines; empty when the key does not exist. A second argument /reg:64
# reads the 64-bit view.
dump() { wine reg query "$1" /s ${2:-} 2>/dev/null | tr -d '\r' | sed '/^$/d'; }
exists() { wine reg query "$1" ${2:-} >/dev/null 2>&1; }
# expect_dump KEY WHAT [VIEW]: compares the key with the expected text on stdin.
expect_dump() {
  local expected actual
  expected=$(cat)
  actual=$(dump "$1" "${3:-}" | grep -v '^    EstimatedSize ')
  if [ "$actual" != "$expected" ]; then
    fail "$2: $1${3:+ ($3)} differs (- expected, + found):"
    diff <(echo "$expected") <(echo "$actual") | sed -n 's/^</    -/p; s/^>/    +/p'
  fi
}
# Names of the products' registrations under MozillaPlugins, one a line
# ([VIEW] as for dump).
registrations() {
  dump 'HKLM\Software\MozillaPlugins' "${1:-}" | grep -oE '^HKEY_LOCAL_MACHINE\\Software\\MozillaPlugins\\@brindlemar\.com/[^\\]*$' |
    sed 's/.*\\//'
}
# Files under a Unix folder, relative, sorted.
files_in() { (cd "$1" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
# Executable names of the processes running in the prefix.
processes() {
  wine winedbg --command "info proc" 2>/dev/null | tr -d '\r' | grep -oE "'[^']+'" | tr -d "'"
}
# Waits until the uninstaller's temporary copy (NSIS runs uninstall.exe as a
# copy in the temp folder, so that it can delete itself) has ended.
wait_for_uninstaller() {
  for _ in $(seq 1 120); do
    processes | grep -qE '^(Un|Au_)\.exe$' || return 0
    sleep 0.5
  done
  fail "the uninstaller was still running after 60 s"
}
installed_files="NPTAVOLIN.dll
Samples/city.kvw
Samples/heights.dat
Samples/palette.txt
TAVOLIN.EXE
Wardlin.exe
readme.txt
uninstall.exe"
if [ "$arch" = x64 ]; then installed_files+="
x64/NPTAVOLIN.dll"; fi

# check_installed WHAT FOLDER: the files and keys of an installation in FOLDER.
check_installed() {
  local what="$1" folder="$2"
  local unix_folder found
  unix_folder=$(winepath -u "$folder" 2>/dev/null)
  found=$(files_in "$unix_folder")
  [ "$found" = "$installed_files" ] || fail "$what: the install folder holds" $found "instead of" $installed_files
  for pair in "NPTAVOLIN.dll:$build/bin/NPTAVOLIN.dll" "TAVOLIN.EXE:$build/bin/reference/TAVOLIN.EXE" \
              "Wardlin.exe:$build/bin/reference/Wardlin.exe" "Samples/city.kvw:$top/samples/city.kvw" \
              "Samples/palette.txt:$top/samples/palette.txt" "Samples/heights.dat:$top/samples/heights.dat" \
              "readme.txt:$top/installer/readme.txt" ${suffix:+"x64/NPTAVOLIN.dll:$build/x64/bin/NPTAVOLIN.dll"}; do
    cmp -s "$unix_folder/${pair%%:*}" "${pair#*:}" || fail "$what: ${pair%%:*} is not the built ${pair#*:}"
  done
  check_registered "$what" "$folder" "$folder\\NPTAVOLIN.dll"
  if [ "$arch" = x64 ]; then check_registered "$what" "$folder" "$folder\\x64\\NPTAVOLIN.dll" "$view64"; fi
  expect_dump "$uninstall_key" "$what" <<EOF
HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brindlemar Tavolin
    DisplayIcon    REG_SZ    $folder\\TAVOLIN.EXE
    DisplayName    REG_SZ    Tavolin for Netscape
    DisplayVersion    REG_SZ    $version
    InstallLocation    REG_SZ    $folder
    NoModify    REG_DWORD    0x1
    NoRepair    REG_DWORD    0x1
    Publisher    REG_SZ    Brindlemar
    QuietUninstallString    REG_SZ    "$folder\\uninstall.exe" /S
    UninstallString    REG_SZ    "$folder\\uninstall.exe"
EOF
  dump "$uninstall_key" | grep -qE '^    EstimatedSize    REG_DWORD    0x[1-9a-f]' ||
    fail "$what: the uninstall entry has no EstimatedSize above 0"
}

# check_registered WHAT FOLDER DLL [VIEW]: the install folder and the one
# registration (of DLL) in one registry view.
check_registered() {
  local what="$1" folder="$2" dll="$3" view="${4:-}"
  expect_dump "$preferences_key" "$what" "$view" <<EOF
HKEY_LOCAL_MACHINE\\Software\\Brindlemar\\Brindlemar TAVOLIN\\Preferences
    Path    REG_SZ    $folder
EOF
  expect_dump "$plugin_key" "$what" "$view" <<EOF
HKEY_LOCAL_MACHINE\\Software\\MozillaPlugins\\@brindlemar.com/Tavolin,version=$version
    Description    REG_SZ    Tavolin plugin for Netscape
    Path    REG_SZ    $dll
    ProductName    REG_SZ    Tavolin for Netscape
    Vendor    REG_SZ    Brindlemar
    Version    REG_SZ    $version
HKEY_LOCAL_MACHINE\\Software\\MozillaPlugins\\@brindlemar.com/Tavolin,version=$version\\MimeTypes
HKEY_LOCAL_MACHINE\\Software\\MozillaPlugins\\@brindlemar.com/Tavolin,version=$version\\MimeTypes\\application/vnd.brindlemar.tavolin
    Description    REG_SZ    Virtual World
    Suffixes    REG_SZ    kvw
EOF
  local names
  names=$(registrations "$view")
  [ "$names" = "@brindlemar.com/Tavolin,version=$version" ] ||
    fail "$what: the registrations under MozillaPlugins${view:+ ($view)} are" "[$names]" "instead of the one of $version"
}

# ---- An older version, upgraded where it is -----------------------------------------
bash "$top/scripts/installer.sh" --version "$older" --out-dir "$work" >/dev/null || fail "the older setup was not built"
run_setup "$work/tavolin-setup-$older.exe" /S "$older_folder"
status=$?
[ $status -eq 0 ] || fail "the silent install of $older ended with $status"
[ -f "$unix_older_folder/NPTAVOLIN.dll" ] || fail "$older did not install into $older_folder"
exists "$older_plugin_key" || fail "$older did not register $older_plugin_key"
# Without /D the setup goes where the installed copy is.
run_setup "$setup" /S
status=$?
[ $status -eq 0 ] || fail "the silent install of $version over $older ended with $status"
! exists "$older_plugin_key" || fail "the upgrade in place left $older_plugin_key behind"
check_installed "after the upgrade in place from $older" "$older_folder"

# ---- The same version into another folder replaces the copy there ---------------
# It removes the copy itself and runs nothing of that folder: an uninstaller
# there that somebody replaced (here a program that logs its start) never runs.
cp "$build/bin/doubles/TAVOLIN.EXE" "$unix_older_folder/uninstall.exe"
replaced_log="$work/replaced-uninstaller.log"
rm -f "$replaced_log"
export TAVOLIN_DOUBLE_LOG
TAVOLIN_DOUBLE_LOG=$(winepath -w "$replaced_log" 2>/dev/null)
started=$(now_ms)
run_setup "$setup" /S "$folder"
status=$?
say "silent install of $version into another folder took $(($(now_ms) - started)) ms; setup size $(stat -c %s "$setup") bytes"
[ $status -eq 0 ] || fail "the silent install of $version into $folder ended with $status"
unset TAVOLIN_DOUBLE_LOG
[ ! -e "$replaced_log" ] || fail "the install into $folder ran the uninstaller of $older_folder:" $(cat "$replaced_log")
[ ! -e "$unix_older_folder" ] || fail "the install into $folder left $older_folder behind:" $(files_in "$unix_older_folder")
check_installed "after moving to $folder" "$folder"

# ---- A folder that holds the user's own readme and sample ------------------------
# They are kept as they are, by the install and by the removal of that copy.
notes_folder='C:\Program Files\Tavolin Notes'
unix_notes_folder=$(winepath -u "$notes_folder" 2>/dev/null)
rm -rf "$unix_notes_folder" && mkdir -p "$unix_notes_folder/Samples"
echo "my own notes" >"$unix_notes_folder/readme.txt"
echo "KVW 1 my own city" >"$unix_notes_folder/Samples/city.kvw"
run_setup "$setup" /S "$notes_folder"
status=$?
[ $status -eq 0 ] || fail "the silent install into $notes_folder ended with $status"
[ "$(cat "$unix_notes_folder/readme.txt" 2>/dev/null)" = "my own notes" ] ||
  fail "the install into $notes_folder overwrote the user's readme.txt"
[ "$(cat "$unix_notes_folder/Samples/city.kvw" 2>/dev/null)" = "KVW 1 my own city" ] ||
  fail "the install into $notes_folder overwrote the user's Samples/city.kvw"
cmp -s "$unix_notes_folder/Samples/palette.txt" "$top/samples/palette.txt" ||
  fail "the install into $notes_folder did not add Samples/palette.txt"
cmp -s "$unix_notes_folder/TAVOLIN.EXE" "$build/bin/reference/TAVOLIN.EXE" ||
  fail "the install into $notes_folder did not add TAVOLIN.EXE"
run_setup "$setup" /S "$folder"
status=$?
[ $status -eq 0 ] || fail "the silent install back into $folder ended with $status"
[ "$(files_in "$unix_notes_folder")" = "Samples/city.kvw
readme.txt" ] || fail "the copy in $notes_folder was not removed down to the user's files:" $(files_in "$unix_notes_folder")
[ "$(cat "$unix_notes_folder/readme.txt" 2>/dev/null)" = "my own notes" ] ||
  fail "removing the copy in $notes_folder took the user's readme.txt"
check_installed "after moving back to $folder" "$folder"
rm -rf "$unix_notes_folder"

# ---- The same version again, into the folder it knows ---------------------------
run_setup "$setup" /S
status=$?
[ $status -eq 0 ] || fail "the second silent install into $folder ended with $status"
check_installed "after installing $version twice" "$folder"

# ---- The older version over this newer one is refused ----------------------------
run_setup "$work/tavolin-setup-$older.exe" /S "$folder"
status=$?
[ $status -eq $((1638 % 256)) ] || fail "installing $older over $version ended with $status instead of $((1638 % 256)) (1638, refused)"
check_installed "after the refused downgrade" "$folder"

# ---- The installed copy shows the sample world ------------------------------------
# demo_of_registration DEMO [VIEW]: the demo browser DEMO, run from the folder
# that the registration's "Path" (in VIEW) names, shows the installed sample
# world with the installed viewer.
demo_of_registration() {
  local demo="$1" view="${2:-}" plugin_path plugin_folder output status pattern
  plugin_path=$(dump "$plugin_key" "$view" | sed -n 's/^    Path    REG_SZ    //p' | head -1)
  plugin_folder=$(winepath -u "${plugin_path%\\*}" 2>/dev/null)
  if [ ! -f "$plugin_folder/NPTAVOLIN.dll" ]; then
    fail "the registration's Path \"$plugin_path\"${view:+ ($view)} names no file"
    return
  fi
  # The demo browser loads the plug-in from beside itself: put it there for this run only.
  cp "$demo" "$plugin_folder/demo.exe"
  output=$(wine "${plugin_path%\\*}\\demo.exe" --world "$folder\\Samples\\city.kvw" --script "Z:$top/samples/demo.script" \
    --size 480x360 --screenshot "Z:$work/screenshot.png" --exit-after 500 --check 2>&1 | tr -d '\r')
  status=$?
  rm -f "$plugin_folder/demo.exe"
  echo "$output" | sed 's/^/    demo| /'
  [ $status -eq 0 ] || fail "the demo browser ${demo#"$build"/} ended with $status"
  for pattern in '^demo: plug-in loaded, NP_GetEntryPoints 0, NP_Initialize 0' '^demo: the viewer is running$' \
                 '^colours: red [1-9][0-9]* yellow [1-9][0-9]* blue [1-9][0-9]* ' \
                 '^status line: Tavolin viewer: 6 entities$' '^GetVersion = 5 71 5110$' \
                 '^GetStringProperty = "Brindle Square"$' '^CreateEntity = 7$' '^event: OnAfterLastFrame\(\)$'; do
    grep -qE "$pattern" <<<"$output" || fail "the demo ${demo#"$build"/} with the installed copy did not print \"$pattern\""
  done
}
demo_of_registration "$build/bin/demo.exe"
if [ "$arch" = x64 ]; then demo_of_registration "$build/x64/bin/demo.exe" "$view64"; fi

# ---- Uninstall while a browser runs a world with the installed viewer -------------
# The browser runs from a folder of its own with a copy of the installed
# plug-in, so that it keeps running when the installed files go; its viewer
# and watchdog are the installed ones, found through the install folder's value.
mkdir -p "$work/browser"
cp "$build/bin/demo.exe" "$work/browser/demo.exe"
cp "$unix_folder/NPTAVOLIN.dll" "$work/browser/NPTAVOLIN.dll"
printf 'waitready\necho the world runs\n' >"$work/wait.script"
wine "$work/browser/demo.exe" --world "$folder\\Samples\\city.kvw" --script "Z:$work/wait.script" >"$work/browser.log" 2>&1 &
browser=$!
for _ in $(seq 1 120); do
  grep -q '^the world runs' "$work/browser.log" && break
  kill -0 $browser 2>/dev/null || break
  sleep 0.5
done
running=$(processes)
grep -qx 'TAVOLIN.EXE' <<<"$running" || fail "no installed viewer ran before the uninstall:" $(tr -d '\r' <"$work/browser.log")
grep -qx 'Wardlin.exe' <<<"$running" || fail "no installed watchdog ran before the uninstall"

echo "notes" >"$unix_folder/my notes.txt"
echo "KVW 1" >"$unix_folder/Samples/my world.kvw"
uninstaller=$(dump "$uninstall_key" | sed -n 's/^    UninstallString    REG_SZ    //p')
uninstaller=${uninstaller//\"/}
started=$(now_ms)
wine "$uninstaller" /S
status=$?
wait_for_uninstaller
say "silent uninstall took $(($(now_ms) - started)) ms"
[ $status -eq 0 ] || fail "the uninstaller ended with $status"

running=$(processes)
! grep -qxE 'TAVOLIN.EXE|Wardlin.exe' <<<"$running" || fail "after the uninstall these still run:" $(grep -xE 'TAVOLIN.EXE|Wardlin.exe' <<<"$running")
kill -0 $browser 2>/dev/null || fail "the browser, not a program of the install folder, ended with the uninstall"
kill $browser 2>/dev/null
wait $browser 2>/dev/null

left=$(files_in "$unix_folder")
[ "$left" = "Samples/my world.kvw
my notes.txt" ] || fail "the install folder holds" "[$left]" "instead of the user's two files"
# check_removed WHAT: no key or registration of the product is left in any
# view, and the other products' keys are as they were.
check_removed() {
  local what="$1"
  for view in "${views[@]}"; do
    for key in "$plugin_key" "$preferences_key" "$product_key" "$uninstall_key"; do
      ! exists "$key" $view || fail "$what left $key${view:+ ($view)}" "$(dump "$key" $view | tail -n +2)"
    done
    [ -z "$(registrations $view)" ] || fail "$what left the registrations${view:+ ($view)}" $(registrations $view)
    [ "$(dump "$other_plugin_key" $view | sed -n 's/^    Path    REG_SZ    //p')" = 'C:\Other\npother.dll' ] ||
      fail "$what touched the other plug-in's $other_plugin_key${view:+ ($view)}"
    [ "$(dump "$other_product_key" $view | sed -n 's/^    Keep    REG_SZ    //p')" = 'yes' ] ||
      fail "$what touched the other product's $other_product_key${view:+ ($view)}"
  done
}
check_removed "the uninstall"

# ---- A first install without /D goes to the default folder -------------------------
# The 32-bit setup's Program Files folder: C:\Program Files on 32-bit Windows,
# C:\Program Files (x86) on 64-bit Windows, where it runs as a 32-bit program.
if [ "$arch" = x64 ]; then default_folder='C:\Program Files (x86)\Tavolin'; else default_folder='C:\Program Files\Tavolin'; fi
unix_default=$(winepath -u "$default_folder" 2>/dev/null)
rm -rf "$unix_folder" "$unix_default"
run_setup "$setup" /S
status=$?
[ $status -eq 0 ] || fail "the first silent install without /D ended with $status"
check_installed "a first install without /D" "$default_folder"
wine "$default_folder\uninstall.exe" /S
status=$?
wait_for_uninstaller
[ $status -eq 0 ] || fail "the uninstaller of $default_folder ended with $status"
[ ! -e "$unix_default" ] || fail "the uninstall of $default_folder left" $(files_in "$unix_default")
check_removed "the uninstall of $default_folder"

# The prefix exists only to be installed into: it goes once the check has
# passed, and stays for a look when it has not.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
if [ $failures -eq 0 ]; then
  rm -rf "$WINEPREFIX"
  say "passed"
else
  say "$failures failures; the prefix stays in $WINEPREFIX"
fi
exit $((failures > 0))
