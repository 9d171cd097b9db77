#!/bin/bash
# command_lines_test.sh PROGRAM...: every program answers --help (usage on
# standard output, status 0, no file made), --version (its version text,
# status 0) and a wrong option (usage on standard error, status 2). Window
# programs must answer without a display: a platform plugin that does not
# exist makes any attempt to open a window fail.
set -u
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Program name | what --version prints first
declare -A version=(
  [TRKTQLoad]='^TRK TQLoad v[0-9.]+	OKV Library v[0-9.]+$'
  [okvtool]='^okvtool [0-9.]+ \(PWOKV32 v[0-9.]+\)$'
  [tqpping]='^tqpping [0-9.]+ \(TQTQP32 v[0-9.]+\)$'
  [tqpfsd]='^tqpfsd [0-9.]+$'
  [tqreadcmd]='^tqreadcmd [0-9.]+ \(TQRead .+\)$'
  [dispatchgen]='^dispatchgen [0-9.]+$'
  [trangen]='^trangen [0-9.]+$'
  [ddpstub]='^ddpstub [0-9.]+$'
  [ticketsample]='^ticketsample [0-9.]+ \(PWOKV32 v[0-9.]+\)$'
  [TRKTQRead]='^TRKTQRead .+'
  [TRKWillCall]='^TRKWillCall v1\.00$'
  [TRKOffice]='^TRKOffice Version v[0-9.]+$'
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=no-such-platform
unset DISPLAY WAYLAND_DISPLAY
export HOME=$work/home TRK_LOCK_DIR=$work/locks
mkdir -p "$HOME" "$TRK_LOCK_DIR"

for program in "$@"; do
  name=$(basename "$program")
  [ -n "${version[$name]:-}" ] || { fail "$name has no row in the table"; continue; }
  here=$work/$name
  mkdir "$here"

  (cd "$here" && timeout 20 "$program" --help >"$work/out" 2>"$work/err"); status=$?
  [ $status -eq 0 ] || fail "$name --help: status $status: $(cat "$work/err")"
  grep -q '^usage:' "$work/out" || fail "$name --help: no usage line on standard output"
  [ -z "$(ls -A "$here")" ] || fail "$name --help made files: $(ls -A "$here")"

  (cd "$here" && timeout 20 "$program" --version >"$work/out" 2>"$work/err"); status=$?
  [ $status -eq 0 ] || fail "$name --version: status $status: $(cat "$work/err")"
  head -n 1 "$work/out" | grep -Eq "${version[$name]}" || fail "$name --version printed: $(head -n 1 "$work/out")"
  [ -z "$(ls -A "$here")" ] || fail "$name --version made files: $(ls -A "$here")"

  (cd "$here" && timeout 20 "$program" --no-such-option >"$work/out" 2>"$work/err"); status=$?
  [ $status -eq 2 ] || fail "$name --no-such-option: status $status, not 2"
  grep -q 'usage' "$work/err" || fail "$name --no-such-option: no usage on standard error"
  [ -z "$(ls -A "$here")" ] || fail "$name --no-such-option made files: $(ls -A "$here")"
done
echo "$# programs, $failures failures"
[ $failures -eq 0 ]
