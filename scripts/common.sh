# Sourced by the scripts: their --help, the lines of each set-up step (its
# progress while it runs, its time when it ends) and the making of the Wine
# prefixes. Expects $top (the checkout) and $build (the build folder).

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

# step [--show] [--progress FUNCTION] LABEL COMMAND...: runs COMMAND as one
# set-up step and prints one line for it, "LABEL ... N s" when it ends
# ("failed after N s" when it failed). While it runs, the step says how far
# it is: on a terminal its line is rewritten in place every second, in a log
# (CI) a line "LABEL ... N s, WHERE" comes every STEP_TICK seconds
# (default 10). WHERE is what FUNCTION puts into step_progress (it runs in
# one process for the whole step, so it can keep what it saw before, and it
# may read the step's output so far in $step_log); without one, the last
# thing COMMAND said with step_says, or else the last line COMMAND printed.
# What COMMAND prints is kept back and shown, without the noise above, under
# that line when it failed, or always with --show. With VERBOSE it is shown
# as it comes. COMMAND runs in this shell, so a function can set variables.
# Returns COMMAND's status.
step() {
  local show=0 progress=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --show) show=1; shift ;;
      --progress) progress=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local label=$1 started=$SECONDS status=0
  shift
  if verbose; then
    echo "$label ..."
    "$@" || status=$?
    step_result "$label" $status $((SECONDS - started))
    return $status
  fi
  local step_log step_running ticker
  step_log=$(mktemp)
  step_running=$(mktemp)
  STEP_STATUS=$(mktemp)
  printf '%s ... ' "$label"
  step_ticker "$label" "$progress" &
  ticker=$!
  "$@" >"$step_log" 2>&1 || status=$?
  rm -f "$step_running"
  wait $ticker 2>/dev/null || true
  if [ -e "$STEP_STATUS.shown" ]; then
    # The ticker's lines came since the label: the result gets a line of its own.
    if [ -t 1 ]; then printf '\r\033[K'; fi
    printf '%s ... ' "$label"
  fi
  step_result "" $status $((SECONDS - started))
  if [ $status -ne 0 ] || [ $show -eq 1 ]; then drop_noise <"$step_log"; fi
  rm -f "$step_log" "$STEP_STATUS" "$STEP_STATUS.shown"
  STEP_STATUS=""
  return $status
}

# step_says TEXT: what the running step does now, for its progress line
# (printed as it comes with VERBOSE; nothing outside a step).
step_says() {
  if verbose; then
    echo "  $*"
  elif [ -n "${STEP_STATUS:-}" ]; then
    printf '%s\n' "$*" >"$STEP_STATUS"
  fi
}

# The progress lines of step, in a process of its own; it ends when the step
# removes $step_running (or when the script itself has gone).
step_ticker() {
  local label=$1 progress=$2 interval=${STEP_TICK:-10} next text line width
  set +e
  if [ -t 1 ]; then interval=1; fi
  next=$((started + interval))
  step_progress=""
  while [ -e "$step_running" ] && kill -0 $$ 2>/dev/null; do
    sleep 0.25 </dev/null >/dev/null 2>&1
    [ $SECONDS -ge $next ] || continue
    next=$((SECONDS + interval))
    if [ -n "$progress" ]; then
      "$progress" 2>/dev/null || true
      text=$step_progress
    else
      text=$(head -c 200 "$STEP_STATUS" 2>/dev/null | head -1)
      if [ -z "$text" ]; then
        text=$(tail -c 2000 "$step_log" 2>/dev/null | tr '\r' '\n' | sed '/^[[:space:]]*$/d' | tail -1 | cut -c 1-60)
      fi
    fi
    line="$((SECONDS - started)) s${text:+, $text}"
    [ -e "$step_running" ] || break
    if [ -t 1 ]; then
      # One line of the terminal: what does not fit is cut off.
      width=$(stty size </dev/tty 2>/dev/null | cut -d' ' -f2)
      [ "${width:-0}" -gt 1 ] 2>/dev/null || width=80
      line="$label ... $line"
      printf '\r\033[K%s' "${line:0:$((width - 1))}"
    elif [ -e "$STEP_STATUS.shown" ]; then
      printf '%s ... %s\n' "$label" "$line"
    else
      printf '%s\n' "$line"
    fi
    touch "$STEP_STATUS.shown"
  done
}

# The build's progress for step: the share of the build steps done in each
# tree (the 32-bit one, and the 64-bit one in x64/ once it builds), counted
# from the marks CMake's makefiles leave in CMakeFiles/Progress while a build
# runs (count.txt holds how many there will be).
build_progress() {
  local tree marks total finished parts=()
  for tree in 32 64; do
    marks="$build/CMakeFiles/Progress"
    [ $tree = 32 ] || marks="$build/x64/CMakeFiles/Progress"
    if [ -f "$marks/count.txt" ]; then
      total=$(cat "$marks/count.txt")
      finished=$(($(ls -1 "$marks" | wc -l) - 1))
      [ "$total" -gt 0 ] 2>/dev/null || continue
      parts+=("$tree-bit tree $finished of $total steps ($((100 * finished / total)) %)")
      [ $tree = 32 ] || build_x64_seen=1
    elif [ $tree = 64 ] && [ -n "${build_x64_seen:-}" ]; then
      parts+=("64-bit tree done")
    fi
  done
  step_progress=$(IFS=,; echo "${parts[*]}" | sed 's/,/, /g')
}

# step_result LABEL STATUS SECONDS: the end of a step, also of one whose
# output was shown as it came (the run of the programs).
step_result() {
  local label=${1:+$1: }
  if [ "$2" -eq 0 ]; then echo "$label$3 s"; else echo "${label}failed after $3 s"; fi
}

# Makes the Wine prefix $WINEPREFIX once: a crashing program in it ends at
# once instead of waiting in Wine's debugger; with --null-graphics it uses
# Wine's null graphics driver, so no X server is needed. Its Windows files
# are shared with the build folder's other prefixes (share_prefix_files).
# Says what it does for the step's progress line.
prepare_prefix() {
  [ ! -f "$WINEPREFIX/.tavolin-ready" ] || return 0
  rm -rf "$WINEPREFIX"
  step_says "wineboot is making the prefix"
  if [ -n "${STEP_STATUS:-}" ]; then
    # Inside a step: how far it has come, by the prefix's size.
    wineboot -i &
    local boot=$! size
    while kill -0 $boot 2>/dev/null; do
      size=$(du -sm "$WINEPREFIX" 2>/dev/null | cut -f1)
      step_says "wineboot is making the prefix, ${size:-0} MB so far"
      sleep 1 </dev/null >/dev/null 2>&1
    done
    wait $boot || return
  else
    wineboot -i || return
  fi
  step_says "settings: no debugger${1:+, null graphics driver}"
  if [ "${1:-}" = "--null-graphics" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f || return
  fi
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f || true
  step_says "waiting for Wine's services in the prefix to end"
  wineserver -w || return
  share_prefix_files "$WINEPREFIX"
  touch "$WINEPREFIX/.tavolin-ready"
}

# share_prefix_files PREFIX: the files of a new prefix that another finished
# prefix of the build folder holds with the same content become hard links
# to that prefix's copies, so that build/ holds Wine's Windows files once,
# not once per prefix. Wine writes these files when it makes or updates a
# prefix and only reads them otherwise, and removing one prefix leaves the
# others' links whole. Only files of 64 KiB and more (the DLLs and
# programs), each linked to the file at the same place in the other prefix,
# where a 32-bit prefix's system32 is a 64-bit prefix's syswow64; and no two
# files of one prefix become one, so that a program never meets one file
# under two names.
share_prefix_files() {
  local prefix=$1 ready other others=()
  for ready in "$build"/*/.tavolin-ready "$build"/*/*/.tavolin-ready; do
    other=${ready%/.tavolin-ready}
    if [ -f "$ready" ] && [ "$other" != "$prefix" ]; then others+=("$other"); fi
  done
  [ ${#others[@]} -gt 0 ] || return 0
  step_says "sharing its files with the other prefixes"
  local pairs total tried=0 shared=0 ours inode size theirs
  pairs=$(mktemp)
  # "OURS<tab>INODE<tab>SIZE<tab>THEIRS" for each file of another prefix at the
  # same place and of the same size as one of ours, ours first by path.
  for other in "$prefix" "${others[@]}"; do
    find "$other/drive_c" -type f -size +64k -printf '%H\t%i\t%s\t%P\n' 2>/dev/null |
      awk -F'\t' -v wow64="$([ -d "$other/drive_c/windows/syswow64" ] && echo 1)" '{
        key = $4
        if (wow64 && sub(/^windows\/syswow64\//, "", key)) key = "windows/system32/" key
        else if (wow64 && sub(/^windows\/system32\//, "", key)) key = "windows/system32-x64/" key
        print key "\t" $0 }'
  done | awk -F'\t' -v ours="$prefix/drive_c" '
    $2 == ours { size[$1] = $4; path[$1] = $2 "/" $5; inode[$1] = $3; next }
    ($1 in size) && size[$1] == $4 && inode[$1] != $3 { print path[$1] "\t" $3 "\t" $4 "\t" $2 "/" $5 }' |
    sort -t$'\t' -s -k1,1 >"$pairs"
  total=$(wc -l <"$pairs")
  local -A linked=() used=()
  while IFS=$'\t' read -r ours inode size theirs; do
    [ -z "${linked[$ours]:-}" ] && [ -z "${used[$inode]:-}" ] || continue
    tried=$((tried + 1))
    if [ $((tried % 50)) -eq 0 ] && [ -n "${STEP_STATUS:-}" ]; then step_says "sharing its files with the other prefixes: $tried of $total"; fi
    if cmp -s "$ours" "$theirs" && ln -f "$theirs" "$ours"; then
      linked[$ours]=1
      used[$inode]=1
      shared=$((shared + size))
    fi
  done <"$pairs"
  rm -f "$pairs"
  echo "shared $((shared / 1048576)) MB of ${prefix#"$build"/} with ${others[*]#"$build"/}"
}
