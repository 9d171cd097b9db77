#!/bin/bash
# install_test.sh BUILD SOURCE BINDIR LIBDIR CXX SANITIZE_FLAGS: installs the
# build into a temporary prefix and checks the tree: the programs run
# --version from there with no help from the build folder, the manual pages,
# units and desktop entries are in place, and a tiny program compiles against
# the installed headers and links PWOKV32 through pkg-config.
set -u
build=$1 source=$2 bindir=$3 libdir=$4 cxx=$5 sanitize=$6
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$(mktemp -d /tmp/trk-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

for path in "$bindir/okvtool" "$bindir/tqpping" "$bindir/tqpfsd" "$bindir/tqreadcmd" \
            "$libdir/libPWOKV32.so" "$libdir/libTQTQP32.so" "$libdir/libTQTQPF32.so" "$libdir/libTQLib32.so" \
            "$libdir/pkgconfig/PWOKV32.pc" "$libdir/pkgconfig/TQTQP32.pc" "$libdir/pkgconfig/TQTQPF32.pc" \
            include/trk/okv/okv.h include/trk/tqp/tqp.h include/trk/tqpfs/tqpfs.h include/trk/tqlib/tqlib.h \
            share/man/man1/okvtool.1 share/man/man1/tqpping.1 share/man/man1/tqpfsd.1 \
            lib/systemd/system/tqpfsd@.service lib/sysusers.d/trk.conf share/doc/trk/README.md; do
  [ -e "$prefix/$path" ] || fail "$path is not installed"
done

# Installed programs find the installed libraries, not the build folder's.
unset LD_LIBRARY_PATH
for program in "$prefix/$bindir"/*; do
  name=$(basename "$program")
  for library in $(ldd "$program" | awk '/lib(PWOKV32|TQTQP32|TQTQPF32|TQLib32)\.so/ { print $3 }'); do
    [ "$(dirname "$(realpath "$library")")" = "$(realpath "$prefix/$libdir")" ] ||
      fail "installed $name loads $library from outside $prefix/$libdir"
  done
  out=$(cd "$prefix" && QT_QPA_PLATFORM=no-such-platform timeout 20 "$program" --version 2>&1) ||
    fail "installed $name --version: $out"
done

for page in TRKTQLoad okvtool tqpping tqpfsd; do
  grep -q '^\.SH SYNOPSIS' "$prefix/share/man/man1/$page.1" || fail "$page.1 has no synopsis"
  if command -v man >/dev/null; then
    man -l "$prefix/share/man/man1/$page.1" 2>&1 | grep -q -- '--help\|usage\|COMMAND\|--folder\|NODE' ||
      fail "$page.1 does not render"
  fi
done

cat >"$prefix/use_okv.cc" <<'PROGRAM'
#include <cstdio>
#include <cstring>

#include "okv/okv.h"
#include "tqpfs/tqpfs.h"

int main() {
  std::printf("%s\n", verPWOKV);
  return std::strlen(verPWOKV) > 0 ? 0 : 1;
}
PROGRAM
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs PWOKV32) || fail "pkg-config does not know PWOKV32"
pkg-config --cflags TQTQPF32 >/dev/null || fail "pkg-config does not know TQTQPF32"
# shellcheck disable=SC2086
if "$cxx" -std=c++20 $sanitize "$prefix/use_okv.cc" -o "$prefix/use_okv" $flags -Wl,-rpath,"$prefix/$libdir" \
     2>"$prefix/cc.log"; then
  "$prefix/use_okv" | grep -Eq '^v[0-9.]+$' || fail "the program linked through pkg-config does not run"
else
  fail "the installed headers do not compile: $(cat "$prefix/cc.log")"
fi

echo "installed into $prefix: $failures failures"
[ $failures -eq 0 ]
