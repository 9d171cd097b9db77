#!/usr/bin/env bash
# Coverage-guided fuzzing of every fuzz entry point, one target after another.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#
# Builds the fuzz tree (clang, TRK_LIBFUZZER=ON: the libraries instrumented for
# coverage, ASan and UBSan everywhere) in build/fuzz, then runs each target for
# SECONDS (default 300) over a working copy of its seed corpus, and prints one
# line per target: inputs run, inputs per second, coverage, corpus size and
# findings. Exits 1 when any target found something, naming each reproducer.
#
# Targets are named as in CMake (okv_file_fuzz, tqload_fuzz_reader, ...); none
# given means all. Everything a run keeps lives outside the tree, in
# $TRK_FUZZ_OUT (default ~/.cache/trk-fuzz), one folder per target:
#   corpus/    the working corpus: the seeds plus every new input libFuzzer
#              kept; the next run starts from it
#   findings/  reproducers (crash-*, leak-*, timeout-*, oom-*)
#   last.log   the whole libFuzzer output of the last run
# Replay a reproducer with the plain build: build/<tree>/bin/TARGET FILE.
#
# Environment: TRK_FUZZ_BUILD (build folder, default build/fuzz),
# TRK_FUZZ_SKIP_BUILD=1 (run what is built), TRK_FUZZ_JOBS (build jobs,
# default 2), TRK_FUZZ_ARGS (more libFuzzer options).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TRK_FUZZ_BUILD:-$root/build/fuzz}
out=${TRK_FUZZ_OUT:-${XDG_CACHE_HOME:-$HOME/.cache}/trk-fuzz}
seconds=300
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

die() {
  echo "fuzz.sh: $*" >&2
  exit 2
}

configure() {
  command -v clang++ >/dev/null || die "clang++ is missing (see tools/install-deps.sh)"
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTRK_LIBFUZZER=ON -DTRK_BUILD_GUI=OFF \
    -DTRK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" "${launcher[@]}" >/dev/null
}

# name<TAB>seed corpus, one line per target, written by cmake/Fuzz.cmake.
manifest=$build/fuzz_targets.txt

if [[ ${TRK_FUZZ_SKIP_BUILD:-0} != 1 ]]; then
  [[ -f $build/CMakeCache.txt ]] || configure
  ninja -C "$build" build.ninja >/dev/null  # reconfigures when the tree changed, renewing the manifest
fi
[[ -f $manifest ]] || die "no $manifest: is $build a TRK_LIBFUZZER tree?"

declare -A seeds
while IFS=$'\t' read -r name corpus; do seeds[$name]=$corpus; done <"$manifest"
if [[ $# -eq 0 ]]; then
  mapfile -t targets < <(cut -f1 "$manifest" | sort)
else
  targets=()
  for t in "$@"; do
    t=${t%_libfuzzer}
    [[ -v seeds[$t] ]] || die "unknown target $t (known: $(cut -f1 "$manifest" | sort | tr '\n' ' '))"
    targets+=("$t")
  done
fi

if [[ ${TRK_FUZZ_SKIP_BUILD:-0} != 1 ]]; then
  cmake --build "$build" -j "${TRK_FUZZ_JOBS:-2}" --target "${targets[@]/%/_libfuzzer}"
fi

# Scratch folders of the targets go to memory, in a folder removed after each
# run, so that even a crashed target leaves nothing behind.
scratch_base=/dev/shm
[[ -d $scratch_base && -w $scratch_base ]] || scratch_base=${TMPDIR:-/tmp}

# The last value of a "name: value" field on libFuzzer's status lines.
status_field() { grep -oE "$1: [0-9]+" "$2" | tail -n1 | grep -oE '[0-9]+$' || echo 0; }
final_stat() { grep -oE "^stat::$1: *[0-9]+" "$2" | grep -oE '[0-9]+$' || echo 0; }

table=$(mktemp)
trap 'rm -f "$table"' EXIT
printf '%-32s %10s %9s %9s %8s %9s\n' target inputs inputs/s coverage corpus findings >"$table"
findings_total=0
reproducers=()
for t in "${targets[@]}"; do
  dir=$out/$t
  mkdir -p "$dir/corpus" "$dir/findings"
  if [[ -n ${seeds[$t]} && -d ${seeds[$t]} ]]; then
    cp -n "${seeds[$t]}"/* "$dir/corpus/" 2>/dev/null || true
  fi
  touch "$dir/.started"
  run_scratch=$(mktemp -d "$scratch_base/trk-fuzz-run.XXXXXX")
  echo "== $t: $seconds s" >&2
  # shellcheck disable=SC2086 # TRK_FUZZ_ARGS holds several options
  TRK_FUZZ_SCRATCH=$run_scratch \
    "$build/bin/${t}_libfuzzer" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" ${TRK_FUZZ_ARGS:-} "$dir/corpus" >"$dir/last.log" 2>&1 || true
  rm -rf "$run_scratch"
  log=$dir/last.log
  inputs=$(final_stat number_of_executed_units "$log")
  [[ $inputs == 0 ]] && inputs=$(grep -oE '^#[0-9]+' "$log" | tail -n1 | tr -d '#' || echo 0)
  rate=$(final_stat average_exec_per_sec "$log")
  coverage=$(status_field cov "$log")
  corpus=$(find "$dir/corpus" -type f | wc -l)
  mapfile -t found < <(find "$dir/findings" -type f -newer "$dir/.started" ! -name 'slow-unit-*' | sort)
  count=${#found[@]}
  printf '%-32s %10s %9s %9s %8s %9s\n' "$t" "$inputs" "$rate" "$coverage" "$corpus" "$count" >>"$table"
  findings_total=$((findings_total + count))
  reproducers+=("${found[@]}")
done

echo
cat "$table"
echo "(working corpora and logs in $out)"
if (( findings_total > 0 )); then
  echo
  echo "findings:"
  printf '  %s\n' "${reproducers[@]}"
  exit 1
fi
