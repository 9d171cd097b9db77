#!/usr/bin/env bash
# okvtool dump --fields over the database that TRKTQLoad makes from the sample
# dispatch file: records decoded field by field, the custom feature and map
# flag taken from the files beside or from the options, and files without a
# record table refused.
set -euo pipefail
okvtool=$1
tqload=$2
sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TRK_LOCK_DIR=$work TRK_FOLDER=$work LC_ALL=C

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {
  local want=$1; shift
  local got=0
  "$@" > "$work/out" 2>&1 || got=$?
  [ "$got" -eq "$want" ] || { cat "$work/out" >&2; fail "exit $got, expected $want: $*"; }
}

db=$work/db
mkdir -p "$db"
(cd "$work" && "$tqload" "$sample" "$db/" > /dev/null) || true
[ -f "$db/Dispatch.zdb" ] || fail "TRKTQLoad made no Dispatch.zdb"

expect 0 "$okvtool" dump "$db/Dispatch.zdb" --key 1 --fields
grep -q '^record 1 at [0-9]*$' "$work/out" || fail "a header line per record"
grep -q '^  accessNumber = "104007"$' "$work/out" || fail "texts are quoted"
grep -q '^  presetKind = 1 (Net)$' "$work/out" || fail "drop-downs show code and text"
grep -q '^  presetAmount = 2487.0$' "$work/out" || fail "a Net preset shows its volume"
grep -q '^  presetAmount = 211$' "$work/out" || fail "a Price preset shows its amount"
grep -q 'permit1' "$work/out" && fail "no Ridgeway fields under the standard feature"
expect 0 "$okvtool" dump "$db/Dispatch.zdb" --fields --feature 1
grep -q '^  permit1 = ""$' "$work/out" || fail "--feature 1 shows the Ridgeway fields"

expect 0 "$okvtool" dump "$db/Config.zdb" --fields
grep -q '^  customFeature = 0 (Standard)$' "$work/out" || fail "the Config record"
expect 0 "$okvtool" dump "$db/Tax.zdb" --fields
grep -q '^  taxOnTaxMask = 1100000000000000000$' "$work/out" || fail "the tax-on-tax mask"

expect 0 "$okvtool" dump "$db/Product.zdb" --fields --map
grep -q '^  calibrationNode = ' "$work/out" || fail "--map shows node and calibration"
grep -q 'fuelType' "$work/out" && fail "--map hides the fuel type code"

expect 2 "$okvtool" dump "$db/CustAcct.zdb" --feature 1
expect 2 "$okvtool" dump "$db/CfgOfc.zdb" --fields
grep -q "none of the files whose fields are known" "$work/out" || fail "files without a table are refused"
echo "okvtool dump --fields: all checks passed"
