#!/usr/bin/env bash
# TRKWillCall in a real X window, driven with real keys (see
# tools/xharness/xharness.sh). One case per run:
#   setup_keyboard  the window has its icon; the Setup dialog works from the
#                   keyboard alone: the focus starts on the first "Browse...",
#                   Tab goes path, Browse, path, Browse, the labels' mnemonics
#                   reach their Browse, the distribution program's folder is
#                   chosen in a folder chooser, and after a choice Enter presses
#                   OK and the folder is stored
# usage: xreal_test.sh CASE TRKWillCall
set -euo pipefail
case_name=$1 program=$2
source "${XHARNESS:?XHARNESS names tools/xharness/xharness.sh}"
xh_start

folder=$XH_TMP/office
mkdir -p "$folder/work" "$folder/DataDepot"
export TRK_FOLDER=$folder TRK_LOCK_DIR=$folder XDG_CONFIG_HOME=$folder/config
cd "$folder/work"
settings=$XDG_CONFIG_HOME/Corvane/TRK.conf

expect_window() {  # expect_window TITLE WHAT-WENT-WRONG
  xh_wait_for 5 bash -c "[[ -n \$(xdotool search --onlyvisible --name '^$1\$') ]]" || xh_fail "$2"
  xh_find_window "$1"
}

case $case_name in
  setup_keyboard)
    xh_spawn pid "$program"
    main=$(xh_wait_window "TRK WillCall")
    xh_wait_for 5 bash -c "xprop -id '$main' _NET_WM_ICON | grep -q Icon" || xh_fail "the window has no icon"

    xh_key "$main" alt+s
    setup=$(expect_window "Setup TRK WillCall" "Alt+S did not open the Setup dialog")
    xh_key "$setup" space
    chooser=$(expect_window "Source for text will call file" "the focus does not start on the first Browse...")
    xh_key "$chooser" Escape
    xh_wait_no_window "Source for text will call file"

    xh_key "$setup" Tab Tab space
    chooser=$(expect_window "Path to DataDepot.exe" "Tab, Tab from the first Browse... does not reach the second")
    xh_type "$chooser" "$folder/DataDepot"
    xh_key "$chooser" Return
    xh_wait_no_window "Path to DataDepot.exe"
    xh_key "$setup" Return
    xh_wait_no_window "Setup TRK WillCall"
    # The settings reach their file when the program next gets round to it.
    xh_wait_for 5 grep -qx "PathDDP=$folder/DataDepot/" "$settings" ||
      xh_fail "the chosen folder was not stored: $(cat "$settings" 2> /dev/null)"

    xh_key "$main" alt+s
    setup=$(expect_window "Setup TRK WillCall" "Alt+S did not open the Setup dialog again")
    xh_key "$setup" alt+d space
    chooser=$(expect_window "Path to DataDepot.exe" "Alt+D does not reach the distribution program's Browse...")
    xh_key "$chooser" Escape
    xh_key "$setup" alt+p space
    chooser=$(expect_window "Source for text will call file" "Alt+P does not reach the text file's Browse...")
    xh_key "$chooser" Escape
    xh_key "$setup" Escape
    xh_wait_no_window "Setup TRK WillCall"
    xh_alive "$pid" || xh_fail "the program ended"
    xh_pass "Setup works from the keyboard"
    ;;

  *) xh_fail "unknown case $case_name" ;;
esac
