#!/usr/bin/env bash
# Shows that the conversions still write what they wrote when the hashes in
# conversion_outputs.sha256 were recorded: runs conversion_outputs and compares
# the hash of every case's text.
#
#   compare_outputs.sh PROGRAM HASH_FILE SAMPLE CORPUS [--record]
#
# With --record the hash file is written instead. The texts of the last run stay
# in $OUTPUTS_KEEP (when set) for a diff against an earlier run's.
set -euo pipefail
# Every engine write and delivery file flush waits for the disk; in memory the
# cases take seconds instead of minutes.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
program=$1 hashes=$2 sample=$3 corpus=$4 mode=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/compare-outputs-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$program" "$work/out" "$sample" "$corpus" 2>/dev/null
(cd "$work/out" && sha256sum -- *.txt | LC_ALL=C sort -k2) >"$work/hashes"
if [[ -n "${OUTPUTS_KEEP:-}" ]]; then
  rm -rf "$OUTPUTS_KEEP" && mkdir -p "$OUTPUTS_KEEP" && cp "$work"/out/*.txt "$OUTPUTS_KEEP"/
fi
if [[ "$mode" == "--record" ]]; then
  cp "$work/hashes" "$hashes"
  echo "recorded $(wc -l <"$hashes") cases into $hashes"
  exit 0
fi
if ! diff -u "$hashes" "$work/hashes"; then
  echo "conversion outputs differ from the recorded ones (see the cases above)" >&2
  exit 1
fi
echo "all $(wc -l <"$hashes") cases write what they wrote before"
