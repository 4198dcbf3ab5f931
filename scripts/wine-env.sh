# Sourced by the scripts that run programs under Wine: a private prefix in
# the build folder with Wine's null graphics driver, so no X server is needed,
# and one persistent wineserver for the run. The 32-bit programs run in
# build/wineprefix, a 32-bit prefix; the 64-bit ones in build/x64/wineprefix,
# a 64-bit prefix in which the 32-bit viewer side runs too (its own server). The first program in a new
# server starts Wine's service processes, which would inherit (and hold open)
# the output pipe of whichever program came first; they are started here
# instead. wine_server_started is 1 when this run started the server (one
# that already ran for this prefix is reused).
export WINEPREFIX="$build/wineprefix"
WINEPREFIX_X64="$build/x64/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

wine_server_started=0
start_wine() {
  # With wine64 installed, Wine would make a new prefix 64-bit.
  WINEARCH=win32 prepare_prefix --null-graphics || return
  if wineserver -p 2>/dev/null; then wine_server_started=1; fi
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}
step "Wine prefix: ${WINEPREFIX#"$top"/}" start_wine

wine64_server_started=0
start_wine64() {
  WINEPREFIX=$WINEPREFIX_X64 WINEARCH=win64 prepare_prefix --null-graphics || return
  if WINEPREFIX=$WINEPREFIX_X64 wineserver -p 2>/dev/null; then wine64_server_started=1; fi
  WINEPREFIX=$WINEPREFIX_X64 wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}
if [ -d "$build/x64" ]; then
  step "Wine prefix: ${WINEPREFIX_X64#"$top"/}" start_wine64
fi

# Ends the wineservers of both prefixes.
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -d "$WINEPREFIX_X64" ]; then WINEPREFIX=$WINEPREFIX_X64 wineserver -k >/dev/null 2>&1 || true; fi
}
