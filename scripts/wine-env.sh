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

# Wine draws the desktop in a program of its own (explorer.exe /desktop): the
# first program that needs the desktop starts it, handing it that program's
# standard error, and it ends a second after the last program on the desktop
# has. Started by a test program, it would hold that test's output open, and
# the run would wait for the test until every other one had ended. So the
# desktop made by the first program here is kept, for as long as the server
# runs, by a command interpreter that reads a pipe nobody writes.
keep_desktop() {
  local pipe shown keeper
  pipe=$(mktemp -u) && mkfifo "$pipe" || return
  exec {keeper}<>"$pipe"
  rm -f "$pipe"
  shown=$(mktemp)
  wine cmd.exe <&$keeper >"$shown" 2>&1 &
  exec {keeper}<&-
  # Its prompt: it is on the desktop before the first test starts.
  for _ in $(seq 1 300); do [ -s "$shown" ] && break; sleep 0.1; done
  rm -f "$shown"
}

wine_server_started=0
start_wine() {
  # With wine64 installed, Wine would make a new prefix 64-bit.
  WINEARCH=win32 prepare_prefix --null-graphics || return
  step_says "starting the wineserver and the desktop"
  if wineserver -p 2>/dev/null; then wine_server_started=1; fi
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
  keep_desktop
}
step "Wine prefix: ${WINEPREFIX#"$top"/}" start_wine

wine64_server_started=0
start_wine64() {
  WINEPREFIX=$WINEPREFIX_X64 WINEARCH=win64 prepare_prefix --null-graphics || return
  step_says "starting the wineserver and the desktop"
  if WINEPREFIX=$WINEPREFIX_X64 wineserver -p 2>/dev/null; then wine64_server_started=1; fi
  WINEPREFIX=$WINEPREFIX_X64 wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
  WINEPREFIX=$WINEPREFIX_X64 keep_desktop
}
if [ -d "$build/x64" ]; then
  step "Wine prefix: ${WINEPREFIX_X64#"$top"/}" start_wine64
fi

# Ends the wineservers of both prefixes.
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -d "$WINEPREFIX_X64" ]; then WINEPREFIX=$WINEPREFIX_X64 wineserver -k >/dev/null 2>&1 || true; fi
}
