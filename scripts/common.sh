# Sourced by the scripts: their --help, and the one progress line of each
# set-up step. Expects $top (the checkout) and $build (the build folder).

# With -h or --help among the arguments: prints the calling script's header
# comment (the lines after "#!" up to the first line that is not a comment)
# and ends the script with 0.
answer_help() {
  local argument
  for argument in "$@"; do
    if [ "$argument" = "-h" ] || [ "$argument" = "--help" ]; then
      sed -n '2,/^[^#]/{/^#/!d;s/^# \{0,1\}//;p}' "$0"
      exit 0
    fi
  done
}

# VERBOSE=1 (as in `make test VERBOSE=1`) shows everything the steps print.
verbose() { [ -n "${VERBOSE:-}" ] && [ "${VERBOSE}" != "0" ]; }

# The lines of a build or package log nobody needs to read: the build's
# progress and directory lines, CMake's note that it configured again, and
# debconf's note that apt-utils is missing.
# Everything else, errors and warnings whole, passes.
drop_noise() {
  grep -Ev '^g?make(\[[0-9]+\])?: (Entering|Leaving) directory|^\[ *[0-9]+%\] |^(Consolidate compiler generated|Scanning) dependencies|^-- (Configuring done|Generating done|Build files have been written|.* command succeeded)|^debconf: delaying package configuration' || true
}

# step [--show] LABEL COMMAND...: runs COMMAND as one set-up step and prints
# one line for it, "LABEL ... N s" when it ends ("failed after N s" when it
# failed). What COMMAND prints is kept back and shown, without the noise
# above, under that line when it failed, or always with --show. With VERBOSE
# it is shown as it comes. Returns COMMAND's status.
step() {
  local show=0
  if [ "$1" = "--show" ]; then show=1; shift; fi
  local label=$1 started=$SECONDS status=0
  shift
  if verbose; then
    echo "$label ..."
    "$@" || status=$?
    step_result "$label" $status $((SECONDS - started))
    return $status
  fi
  local log
  log=$(mktemp)
  printf '%s ... ' "$label"
  "$@" >"$log" 2>&1 || status=$?
  step_result "" $status $((SECONDS - started))
  if [ $status -ne 0 ] || [ $show -eq 1 ]; then drop_noise <"$log"; fi
  rm -f "$log"
  return $status
}

# step_result LABEL STATUS SECONDS: the end of a step, also of one whose
# output was shown as it came (the run of the programs).
step_result() {
  local label=${1:+$1: }
  if [ "$2" -eq 0 ]; then echo "$label$3 s"; else echo "${label}failed after $3 s"; fi
}

# Makes the Wine prefix $WINEPREFIX once: a crashing program in it ends at
# once instead of waiting in Wine's debugger; with --null-graphics it uses
# Wine's null graphics driver, so no X server is needed.
prepare_prefix() {
  [ ! -f "$WINEPREFIX/.tavolin-ready" ] || return 0
  rm -rf "$WINEPREFIX"
  wineboot -i || return
  if [ "${1:-}" = "--null-graphics" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f || return
  fi
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f || true
  wineserver -w && touch "$WINEPREFIX/.tavolin-ready"
}
