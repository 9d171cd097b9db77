#!/bin/sh
# help2roff.sh PROGRAM NAME SUMMARY: writes a manual page (man(7) roff) on
# standard output from PROGRAM --help and PROGRAM --version, so that the page
# says exactly what the program says.
set -eu
program=$1
name=$2
summary=$3
help=$("$program" --help)
version=$("$program" --version | head -n 1)

escape() { sed -e 's/\\/\\e/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\&'/" -e 's/-/\\-/g'; }

printf '.TH %s 1 "" "%s" "User Commands"\n' "$(echo "$name" | tr a-z A-Z)" "$version"
printf '.SH NAME\n%s \\- %s\n' "$name" "$summary"
printf '.SH SYNOPSIS\n.nf\n'
printf '%s\n' "$help" | sed -n -e 's/^usage: *//p' -e 's/^       \('"$name"' .*\)/\1/p' | escape
printf '.fi\n.SH DESCRIPTION\n.nf\n'
printf '%s\n' "$help" | sed -e '/^usage: /d' -e '/^       '"$name"' /d' | escape
printf '.fi\n.SH VERSION\n'
printf '%s\n' "$version" | escape
