#!/usr/bin/env bash
# TRKTQRead in a real X window, driven with real clicks and keys (see
# tools/xharness/xharness.sh). One case per run:
#   tray            minimised into the notification area, a right click and a
#                   double click on the icon each bring the window back, and the
#                   program lives on
#   startup_paint   during a long start-up run the window is painted (pictures
#                   of it are not black) and follows the run
#   enter_converts  the focus starts on "&Convert": Enter asks for a run
# usage: xreal_test.sh CASE TRKTQRead trangen
set -euo pipefail
case_name=$1 program=$2 trangen=$3
source "${XHARNESS:?XHARNESS names tools/xharness/xharness.sh}"
xh_start --tray

# The program folder with a day of a truck whose last sale waits for its
# summary: the run reports that, so the program stays after it.
folder=$XH_TMP/truck
mkdir -p "$folder/work"
export TRK_FOLDER=$folder TRK_LOCK_DIR=$folder XDG_CONFIG_HOME=$folder/config
cd "$folder/work"
log=$folder/work/TRKTQRead.txt
delivery=$folder/DELREAD.DAT
complete="TRK TQRead file generation complete."

add_day() { "$trangen" "$folder" --records "$1" --pending 1 > /dev/null || xh_fail "trangen failed"; }
run_ended() { grep -q "$complete" "$log" 2> /dev/null; }

case $case_name in
  tray)
    add_day 40
    xh_spawn pid "$program"
    win=$(xh_wait_window TRKTQRead)
    xh_wait_for 30 run_ended || xh_fail "the start-up run did not end"
    for button in right double; do
      xdotool windowminimize --sync "$win" || true
      xh_wait_no_window TRKTQRead
      icon=$(xh_tray_icon "$pid")
      if [[ $button == right ]]; then
        xh_click "$icon" 11 11 3
      else
        xh_click "$icon" 11 11 1 2
      fi
      sleep 1
      xh_alive "$pid" || xh_fail "a $button click on the tray icon ended the program (status $(xh_wait_exit "$pid" 5))"
      win=$(xh_wait_window TRKTQRead 10)
    done
    xh_pass "right and double click on the tray icon bring the window back"
    ;;

  startup_paint)
    # A run of several seconds; the pictures are taken while it goes on, and
    # the program is ended with the test, whether the run is over or not.
    add_day 600
    xh_spawn pid "$program"
    win=$(xh_wait_window TRKTQRead)
    shots=0 dark_shots=""
    while ((shots < 6)); do
      sleep 0.4
      xh_shot "$XH_TMP/run-$shots.png" "$win"
      run_ended && break  # this picture may show the end already: not counted
      dark=$(xh_dark_percent "$XH_TMP/run-$shots.png")
      ((dark < 60)) || dark_shots+=" $shots:${dark}%"
      shots=$((shots + 1))
    done
    ((shots >= 2)) || xh_fail "the start-up run ended before two pictures of it could be taken"
    [[ -z $dark_shots ]] || xh_fail "the window is black during the start-up run (picture:dark share$dark_shots of $shots)"
    cmp -s "$XH_TMP/run-0.png" "$XH_TMP/run-$((shots - 1)).png" && xh_fail "the window does not follow the run"
    xh_alive "$pid" || xh_fail "the program ended"
    xh_pass "the window stays painted during the start-up run ($shots pictures)"
    ;;

  enter_converts)
    add_day 30
    xh_spawn pid "$program"
    win=$(xh_wait_window TRKTQRead)
    xh_wait_for 30 run_ended || xh_fail "the start-up run did not end"
    sleep 0.5
    before=$(stat -c %s "$delivery")
    add_day 30
    xh_key "$win" Return
    xh_wait_for 20 bash -c "(( \$(stat -c %s '$delivery') > $before ))" ||
      xh_fail "Enter on the window did not convert (the focus is not on \"&Convert\")"
    xh_alive "$pid" || xh_fail "the program ended"
    xh_pass "Enter on the fresh window converts"
    ;;

  *) xh_fail "unknown case $case_name" ;;
esac
