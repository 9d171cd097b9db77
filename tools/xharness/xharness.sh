# xharness: drive a program in a real X window, as a person would.
#
# Source this file from a bash test script. It starts a private X server
# (Xvfb, on a display it picks itself), a window manager (openbox), optionally a
# notification-area host (trayer) and a private session bus, runs the program
# under test there, finds its windows by title, clicks and types with real
# input events (xdotool, through the XTEST extension), takes pictures of
# windows (ImageMagick's import) and checks them and the program's state.
# Everything it starts is ended again when the script exits.
#
#   #!/usr/bin/env bash
#   set -euo pipefail
#   source "$XHARNESS"                       # tools/xharness/xharness.sh
#   xh_start --tray                          # exits 77 (ctest: skipped) without an X server
#   xh_spawn pid /path/to/TRKOffice          # the program, in the background
#   win=$(xh_wait_window "TRKOffice")        # its visible top-level window
#   xh_key "$win" alt+f                      # real key strokes
#   xh_click "$win" 40 60                    # a real left click at (40,60) inside it
#   xh_shot "$XH_TMP/office.png" "$win"      # a picture of the window's inside
#   [[ $(xh_dark_percent "$XH_TMP/office.png") -lt 90 ]] || xh_fail "the window is black"
#   xh_alive "$pid" || xh_fail "TRKOffice died"
#   xh_pass "TRKOffice opens and takes keys"
#
# Register such a script with ctest through xh_add_test in CMake (see
# xharness.cmake): it runs with SKIP_RETURN_CODE 77 and a time limit.
#
# Functions (all fail the test with a message when they cannot do their job):
#   xh_start [--tray] [--size WxH]   X server, window manager, [tray host], session bus;
#                                    exports DISPLAY, DBUS_SESSION_BUS_ADDRESS, XH_TMP (a scratch folder)
#   xh_spawn VAR PROGRAM ARGS...     starts PROGRAM in the background (stdout/stderr in
#                                    $XH_TMP/NAME.out); VAR receives its pid
#   xh_wait_window TITLE [SECONDS]   prints the id of the visible window titled exactly TITLE
#   xh_wait_no_window TITLE [SECONDS]  waits until no visible window has that title
#   xh_window_shown TITLE            status 0 when a visible window has that title
#   xh_tray_icon PID [SECONDS]       prints the id of the program's notification-area icon
#   xh_click WIN X Y [BUTTON] [COUNT]  moves the pointer into WIN at (X,Y) and clicks
#   xh_key WIN KEY...                activates WIN and presses each key (xdotool names:
#                                    Return, space, Tab, shift+Tab, alt+s, Escape)
#   xh_type WIN TEXT                 types TEXT into WIN
#   xh_focus_title                   prints the title of the window that has the keyboard focus
#   xh_shot FILE [WIN] [--frame]     PNG of WIN (with --frame: with the manager's frame), or of the screen
#   xh_dark_percent FILE             percent of the picture's pixels that are (nearly) black
#   xh_alive PID                     status 0 while the process runs (a crashed one is not alive)
#   xh_wait_exit PID SECONDS         prints the exit status once the process ended
#   xh_wait_for SECONDS COMMAND...   retries COMMAND every 0.1 s until it succeeds
#   xh_fail MESSAGE / xh_pass MESSAGE / xh_skip MESSAGE
#
# Sanitizer builds: leak checking is turned off for the programs (the X and font
# libraries keep caches until exit), every other check stays on.

XH_SKIP=77
XH_PIDS=()
XH_TMP=""

xh_fail() {
  echo "FAIL: $*" >&2
  if [[ -n $XH_TMP ]]; then
    local out
    for out in "$XH_TMP"/*.out; do
      [[ -s $out ]] && { echo "--- ${out##*/} (last lines)" >&2; tail -n 15 "$out" >&2; }
    done
  fi
  exit 1
}
xh_pass() { echo "PASS: $*"; exit 0; }
xh_skip() { echo "SKIPPED: $*"; exit "$XH_SKIP"; }

xh_cleanup() {
  local i
  for ((i = ${#XH_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${XH_PIDS[i]}" 2> /dev/null || true
  done
  for ((i = ${#XH_PIDS[@]} - 1; i >= 0; i--)); do
    wait "${XH_PIDS[i]}" 2> /dev/null || true
  done
  [[ -n $XH_TMP && -z ${XH_KEEP:-} ]] && rm -rf "$XH_TMP"
  return 0
}

xh_wait_for() {
  local seconds=$1 tries
  shift
  tries=$((seconds * 10))
  while ((tries-- > 0)); do
    "$@" > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

xh_start() {
  local tray=0 size=1280x800
  while (($#)); do
    case $1 in
      --tray) tray=1 ;;
      --size) size=$2; shift ;;
      *) xh_fail "xh_start: unknown option $1" ;;
    esac
    shift
  done
  local tool
  for tool in Xvfb xdotool xprop xwininfo openbox import convert dbus-daemon; do
    command -v "$tool" > /dev/null || xh_skip "$tool is not installed (tools/install-deps.sh installs it): no X server can be started"
  done
  if ((tray)) && ! command -v trayer > /dev/null; then
    xh_skip "trayer is not installed (tools/install-deps.sh installs it)"
  fi

  XH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/xharness.XXXXXX")
  trap xh_cleanup EXIT
  export XH_TMP

  # Xvfb picks a free display itself and writes its number once it accepts clients.
  local fifo=$XH_TMP/display
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3> "$fifo" > "$XH_TMP/xvfb.log" 2>&1 &
  XH_PIDS+=($!)
  local number=""
  read -r -t 20 number < "$fifo" || true
  [[ -n $number ]] || xh_skip "Xvfb could not start: $(tail -n 3 "$XH_TMP/xvfb.log" | tr '\n' ' ')"
  export DISPLAY=:$number
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM

  openbox --sm-disable > "$XH_TMP/openbox.log" 2>&1 &
  XH_PIDS+=($!)
  xh_wait_for 10 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    xh_fail "the window manager did not start"

  if ((tray)); then
    trayer --edge top --align right --widthtype pixel --width 96 --heighttype pixel --height 28 \
      --SetDockType true --expand false --transparent false > "$XH_TMP/trayer.log" 2>&1 &
    XH_PIDS+=($!)
    xh_wait_for 10 bash -c '[[ -n $(xdotool search --onlyvisible --class trayer) ]]' ||
      xh_fail "the tray host did not start: $(tail -n 3 "$XH_TMP/trayer.log" | tr '\n' ' ')"
  fi

  local address=$XH_TMP/bus
  mkfifo "$address"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3> "$address" > "$XH_TMP/dbus.log" 2>&1 &
  XH_PIDS+=($!)
  local bus=""
  read -r -t 10 bus < "$address" || true
  [[ -n $bus ]] || xh_fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS=$bus

  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
}

xh_spawn() {
  local -n pid_out=$1
  shift
  "$@" > "$XH_TMP/${1##*/}.out" 2>&1 &
  pid_out=$!
  XH_PIDS+=("$pid_out")
}

xh_find_window() { xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1; }

xh_wait_window() {
  local title=$1 seconds=${2:-20} tries id
  tries=$((seconds * 10))
  while ((tries-- > 0)); do
    id=$(xh_find_window "$title")
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  xh_fail "no visible window \"$title\" within ${seconds}s"
}

xh_window_shown() { [[ -n $(xh_find_window "$1") ]]; }

xh_wait_no_window() {
  local title=$1 seconds=${2:-10}
  xh_wait_for "$seconds" bash -c "[[ -z \$(xdotool search --onlyvisible --name '^$title\$' 2>/dev/null) ]]" ||
    xh_fail "the window \"$title\" is still shown after ${seconds}s"
}

# The notification-area icon: the program's small window that the tray host
# has taken in (Qt's icon is a 22-pixel window of the program's own).
xh_tray_icon() {
  local pid=$1 seconds=${2:-10} tries id w h
  tries=$((seconds * 10))
  while ((tries-- > 0)); do
    for id in $(xdotool search --pid "$pid" 2> /dev/null); do
      read -r w h < <(xwininfo -id "$id" 2> /dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} /Map State: IsViewable/{v=1} END{if (v) print w, h}')
      if [[ -n ${w:-} && $w -le 32 && $h -le 32 && $w -ge 8 ]]; then
        echo "$id"
        return 0
      fi
      w=""
    done
    sleep 0.1
  done
  xh_fail "no notification-area icon of process $pid within ${seconds}s"
}

xh_click() {
  local win=$1 x=$2 y=$3 button=${4:-1} count=${5:-1}
  xdotool mousemove --window "$win" "$x" "$y" || xh_fail "cannot move the pointer into window $win"
  sleep 0.2
  xdotool click --repeat "$count" --delay 120 "$button" || xh_fail "cannot click"
}

xh_key() {
  local win=$1
  shift
  xdotool windowactivate --sync "$win" 2> /dev/null || xdotool windowfocus --sync "$win" 2> /dev/null || true
  sleep 0.2
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key" || xh_fail "cannot press $key"
    sleep 0.15
  done
}

xh_type() {
  xdotool windowactivate --sync "$1" 2> /dev/null || true
  xdotool type --delay 30 "$2" || xh_fail "cannot type"
}

xh_focus_title() { xdotool getwindowfocus getwindowname 2> /dev/null; }

xh_shot() {
  local file=$1 win=${2:-root} frame=()
  [[ ${3:-} == --frame ]] && frame=(-frame)
  import -window "$win" "${frame[@]}" "$file" 2> "$XH_TMP/import.log" || xh_fail "cannot take a picture of $win: $(cat "$XH_TMP/import.log")"
}

xh_dark_percent() {
  convert "$1" -colorspace Gray -threshold 6% -format '%[fx:int(100*(1-mean))]' info: 2> /dev/null ||
    xh_fail "cannot read the picture $1"
}

xh_alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2> /dev/null) || return 1
  [[ -n $state && $state != Z && $state != X ]]
}

xh_wait_exit() {
  local pid=$1 seconds=$2 tries status=0
  tries=$((seconds * 10))
  while xh_alive "$pid"; do
    ((tries-- > 0)) || xh_fail "process $pid still runs after ${seconds}s"
    sleep 0.1
  done
  wait "$pid" || status=$?
  echo "$status"
}
