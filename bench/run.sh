#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what the benchmarks need (when not built yet) and runs them:
# restamp against a minimal system-call loop, then dvupdate against cp, then
# the others; ends with one table of the goals' rows (restamp's and
# dvupdate's), the load average and the time the whole run took.
#   bash bench/run.sh BUILD_DIR      (what `make bench` runs)
# Extra arguments for the restamp benchmark may follow BUILD_DIR (see
# bench/README.md; --million adds the 1,000,000-table row); with
# --restamp-only among them, only the restamp benchmarks run (its sets, then
# the file-server row); --no-file-server leaves that row out, and
# --file-server-only runs it alone.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-build}
shift || true
restamp_only=false
file_server=true
file_server_only=false
restamp_args=()
for a in "$@"; do
  case $a in
    --restamp-only) restamp_only=true ;;
    --no-file-server) file_server=false ;;
    --file-server-only) file_server_only=true ;;
    *) restamp_args+=("$a") ;;
  esac
done
[[ $build == /* ]] || build=$PWD/$build
started=$(date +%s)
echo "bench started $(date -u '+%F %T UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(nproc) CPUs"

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$top" -B "$build"
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$build" -j "$jobs" --target restamp_bench fat_read_bench lookup_bench fat_check_bench
# The file server is built only where libfuse3 is there; its row then says so.
cmake --build "$build" -j "$jobs" --target slow_fuse >/dev/null 2>&1 || true
# dvupdate may not be part of the build yet; its benchmark then says so.
cmake --build "$build" -j "$jobs" --target dvupdate >/dev/null 2>&1 ||
  echo "(dvupdate did not build; its benchmark will be skipped)"

# The RESULT lines of the benchmarks, for the table at the end.
results=$(mktemp "${TMPDIR:-/tmp}/bench-results.XXXXXX")
trap 'rm -f "$results" "$results.dv"' EXIT

goal_table() {
  echo
  echo "=== goal table ($(($(date +%s) - started)) s in all; load average now" \
    "$(cut -d' ' -f1-3 /proc/loadavg))"
  "$build/bench/restamp_bench" --table "$results"
}

if ! $file_server_only; then
  echo
  "$build/bench/restamp_bench" --bin "$build/bin" ${restamp_args[@]+"${restamp_args[@]}"} |
    tee "$results"
fi
if $file_server || $file_server_only; then
  echo
  bash "$here/file_server_bench.sh" "$build" | tee -a "$results"
fi
if $restamp_only || $file_server_only; then
  goal_table
  exit 0
fi
echo
bash "$here/dvupdate_bench.sh" "$build" | tee "$results.dv"
# Its RESULT line with the file's size from the heading before it.
awk '/^dvupdate benchmark, / { mib = $3 }
  /^RESULT replace_vs_careful / { $1 = ""; $2 = ""; print "RESULT dvupdate " mib $0 }' \
  "$results.dv" >>"$results"
echo
"$build/bench/fat_read_bench"
echo
"$build/bench/lookup_bench"
echo
bash "$here/diskette_bench.sh" "$build" | tee -a "$results"
echo
bash "$here/fat_check_bench.sh" "$build"
goal_table
