#!/bin/bash
# desktop_test.sh PACKAGING: the desktop entries pass desktop-file-validate and
# each names an icon that exists as SVG.
set -u
packaging=$1
failures=0
for entry in "$packaging"/desktop/*.desktop; do
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$packaging/icons/$icon.svg" ] || { echo "FAIL: $entry: no icon $icon.svg"; failures=$((failures + 1)); }
  if command -v xmllint >/dev/null; then
    xmllint --noout "$packaging/icons/$icon.svg" || failures=$((failures + 1))
  fi
done
if ! command -v desktop-file-validate >/dev/null; then
  echo "SKIP: desktop-file-validate is not installed (package desktop-file-utils)"
  [ $failures -eq 0 ] && exit 77
  exit 1
fi
for entry in "$packaging"/desktop/*.desktop; do
  desktop-file-validate "$entry" || failures=$((failures + 1))
done
[ $failures -eq 0 ]
