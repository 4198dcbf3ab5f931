# Sourced by the scripts that run programs under Wine: a private prefix in
# the build folder with Wine's null graphics driver, so no X server is needed.
export WINEPREFIX="$build/wineprefix"
# A 32-bit prefix: with wine64 installed, Wine would make a new one 64-bit.
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

if [ ! -f "$WINEPREFIX/.tavolin-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # A crashing test program ends at once instead of waiting in the debugger.
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.tavolin-ready"
fi
