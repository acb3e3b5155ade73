#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what the benchmarks need (when not built yet) and runs them:
# restamp against a minimal system-call loop, then dvupdate against cp.
#   bash bench/run.sh BUILD_DIR      (what `make bench` runs)
# Extra arguments for the restamp benchmark may follow BUILD_DIR; with
# --restamp-only first, only the restamp benchmark runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-build}
shift || true
restamp_only=false
if [[ ${1:-} == --restamp-only ]]; then
  restamp_only=true
  shift
fi
[[ $build == /* ]] || build=$PWD/$build

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$top" -B "$build"
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$build" -j "$jobs" --target restamp_bench fat_read_bench lookup_bench fat_check_bench
# dvupdate may not be part of the build yet; its benchmark then says so.
cmake --build "$build" -j "$jobs" --target dvupdate >/dev/null 2>&1 ||
  echo "(dvupdate did not build; its benchmark will be skipped)"

echo
"$build/bench/restamp_bench" --bin "$build/bin" "$@"
$restamp_only && exit 0
echo
bash "$here/dvupdate_bench.sh" "$build"
echo
"$build/bench/fat_read_bench"
echo
"$build/bench/lookup_bench"
echo
bash "$here/diskette_bench.sh" "$build"
echo
bash "$here/fat_check_bench.sh" "$build"
