#!/usr/bin/env bash
# TRKOffice in a real X window, driven with real keys (see
# tools/xharness/xharness.sh): the morning's TQLoad chosen through its file
# dialog, the window painted after it, the configuration and ticket views and back, the
# about box, and File > Exit.
# usage: xreal_test.sh TRKOffice SAMPLE_DISPATCH_FILE
set -euo pipefail
program=$1 sample=$2
source "${XHARNESS:?XHARNESS names tools/xharness/xharness.sh}"
xh_start

folder=$XH_TMP/office
mkdir -p "$folder"
export TRK_FOLDER=$folder TRK_LOCK_DIR=$folder XDG_CONFIG_HOME=$folder/config
cp "$sample" "$folder/DELLOAD.DAT"

xh_spawn pid "$program"
win=$(xh_wait_window TRKOffice)

# No source configured: Ctrl+L asks for the file.
xh_key "$win" ctrl+l
dialog=$(xh_wait_window "Generate TRK Delivery files from this text file")
xh_type "$dialog" "$folder/DELLOAD.DAT"
xh_key "$dialog" Return
xh_wait_no_window "Generate TRK Delivery files from this text file"
xh_wait_for 30 test -s "$folder/Dispatch.zdb" || xh_fail "TQLoad wrote no Dispatch.zdb"
sleep 1
xh_shot "$XH_TMP/after-tqload.png" "$win"
dark=$(xh_dark_percent "$XH_TMP/after-tqload.png")
((dark < 50)) || xh_fail "the main view is ${dark}% black after TQLoad"

# Configure > General, Configure > Ticket, and back to the main view.
for keys in ctrl+g ctrl+t ctrl+m; do
  xh_key "$win" "$keys"
  sleep 0.5
  xh_alive "$pid" || xh_fail "TRKOffice ended after $keys"
done
test -s "$folder/CfgOfc.zdb" || xh_fail "the office configuration view did not create CfgOfc.zdb"

# Help > About TRKOffice..., closed with Enter.
xh_key "$win" alt+h a
about=$(xh_wait_window "About TRKOffice")
xh_key "$about" Return
xh_wait_no_window "About TRKOffice"

# File > Exit ends the program cleanly.
xh_key "$win" alt+f x
status=$(xh_wait_exit "$pid" 20)
[[ $status == 0 ]] || xh_fail "TRKOffice ended with status $status"
xh_pass "TQLoad through its dialog, the views, the about box and Exit in a real window"
