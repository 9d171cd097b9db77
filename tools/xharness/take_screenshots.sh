#!/usr/bin/env bash
# Takes the documentation's pictures in a real window: starts the harness's X
# server with its window manager, runs each named screenshot program there
# (each writes its PNG files, with the window manager's frame, into FOLDER).
#
# usage: take_screenshots.sh FOLDER PROGRAM...
#   e.g. tools/xharness/take_screenshots.sh docs/screenshots \
#          build/dev/bin/tqread_screenshots build/dev/bin/willcall_screenshots
set -euo pipefail
(($# >= 2)) || { echo "usage: take_screenshots.sh FOLDER PROGRAM..." >&2; exit 2; }
folder=$(realpath -m "$1")
shift
source "$(dirname "$0")/xharness.sh"
xh_start --size 1024x768
for program in "$@"; do
  "$program" "$folder" || xh_fail "$program failed"
done
