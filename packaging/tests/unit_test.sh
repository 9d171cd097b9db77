#!/bin/bash
# unit_test.sh PACKAGING TQPFSD: systemd-analyze verify accepts the serving
# node's template unit (as an instance) and the batch timer example, and the
# unit keeps its hardening. verify needs the program to exist, so the copies
# checked here point ExecStart at the built tqpfsd and TRKTQRead stand-in.
set -u
packaging=$1 tqpfsd=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unit=$packaging/systemd/tqpfsd@.service
for line in 'ProtectSystem=strict' 'ReadWritePaths=-/srv/trk/%i' 'NoNewPrivileges=yes' 'RuntimeDirectory=tqpfsd-%i' \
            'Environment=TRK_LOCK_DIR=/run/tqpfsd-%i' 'ProtectClock=yes' 'CapabilityBoundingSet=' \
            'EnvironmentFile=/etc/trk/tqpfsd/%i.conf'; do
  grep -qxF "$line" "$unit" || fail "tqpfsd@.service lacks $line"
done
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed"
  [ $failures -eq 0 ] && exit 77
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|/usr/bin/tqpfsd|$tqpfsd|" "$unit" >"$work/tqpfsd@.service"
ln -s "$work/tqpfsd@.service" "$work/tqpfsd@depot.service"
sed "s|/usr/bin/TRKTQRead|$(command -v true)|" "$packaging/systemd/trktqread-batch.service" >"$work/trktqread-batch.service"
cp "$packaging/systemd/trktqread-batch.timer" "$work/"
export SYSTEMD_LOG_LEVEL=notice
for checked in tqpfsd@depot.service trktqread-batch.service trktqread-batch.timer; do
  out=$(cd "$work" && systemd-analyze verify --man=no "$work/$checked" 2>&1) || fail "verify $checked: $out"
  # Unknown keys are only warned about; any line about our files counts.
  ours=$(printf '%s\n' "$out" | grep -E 'tqpfsd|trktqread' || true)
  [ -z "$ours" ] || fail "systemd-analyze verify $checked: $ours"
done
[ $failures -eq 0 ]
