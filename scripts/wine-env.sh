# Sourced by the scripts that run programs under Wine: a private prefix in
# the build folder with Wine's null graphics driver, so no X server is needed,
# and one persistent wineserver for the run. The first program in a new
# server starts Wine's service processes, which would inherit (and hold open)
# the output pipe of whichever program came first; they are started here
# instead. wine_server_started is 1 when this run started the server (one
# that already ran for this prefix is reused).
export WINEPREFIX="$build/wineprefix"
# A 32-bit prefix: with wine64 installed, Wine would make a new one 64-bit.
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

wine_server_started=0
start_wine() {
  prepare_prefix --null-graphics || return
  if wineserver -p 2>/dev/null; then wine_server_started=1; fi
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}
step "Wine prefix: ${WINEPREFIX#"$top"/}" start_wine
