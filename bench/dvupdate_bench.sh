#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times dvupdate's copy of QRVLOS2.SOR into dvaro/DVAROOS2.SOR against cp of
# the same file into the same directory, on the same disk, and against cp
# followed by a flush of the copy to disk (the same durable work as
# dvupdate's, which flushes its copy before it renames it in). Runs of the
# commands are interleaved (order shuffled each round) and medians compared.
# A large file first, then a 1 MiB one, where starting a process dominates.
# Prints ratios; never fails on them.
#
#   bash bench/dvupdate_bench.sh BUILD_DIR
# Environment: BENCH_DIR (parent of the scratch directory, default /var/tmp),
# DVUPDATE_MIB (large file size, default 256), DVUPDATE_RUNS (default 7),
# DVUPDATE_SMALL_RUNS (runs for the 1 MiB file, default 31).
set -euo pipefail

build=${1:-build}
bin="$build/bin/dvupdate"
if [[ ! -x $bin ]]; then
  echo "dvupdate benchmark: skipped, $bin is not built yet"
  exit 0
fi
bin=$(realpath "$bin")
parent=${BENCH_DIR:-/var/tmp}
roots=()
trap 'rm -rf "${roots[@]}"' EXIT

# One size: bench_size MIB RUNS; the system-call counts only when asked.
bench_size() {
local mib=$1 runs=$2 show_calls=$3
root=$(mktemp -d "$parent/dvupdate-bench.XXXXXX")
roots+=("$root")
work=$root/DB
mkdir -p "$work/dvaro"
printf 'bench add-on program\n' >"$work/dvaro/DVAROOS2.EXE"
src=$work/QRVLOS2.SOR
# Our own bytes: the sort-order name in quotes, blank padding to 64 bytes,
# then random filler up to the size.
{
  printf '"intl"%58s' ''
  head -c $((mib * 1024 * 1024 - 64)) /dev/urandom
} >"$src"
touch -d '2024-03-01 10:20:30' "$src"
sync

read -r fs_dev fs_type _ _ _ _ fs_mount < <(df -PT "$root" | tail -n 1)
echo "dvupdate benchmark, $mib MiB"
echo "  data: $root on $fs_dev ($fs_type, mounted on $fs_mount)"
echo "  file: QRVLOS2.SOR of $mib MiB; $runs interleaved runs of each command (shuffled) after one"
echo "        warm-up run, medians; before each run a sync, and the copies removed"
echo "        (or, for a replacing run, left in place)"

dst=$work/dvaro/DVAROOS2.SOR
cpdst=$work/dvaro/CP.SOR
run_dvupdate() { (cd "$work" && OS2_DRIVE_C="$root" "$bin" </dev/null); }
run_cp() { cp "$src" "$cpdst"; }
run_cp_never() { cp --reflink=never "$src" "$cpdst"; }
# cp, then the copy forced to disk: the cost of a copy that is made durable.
run_cp_sync() { cp "$src" "$cpdst" && sync "$cpdst"; }
# The same two, each replacing a copy left by the run before.
run_dvupdate_over() { run_dvupdate; }
run_cp_over() { run_cp; }
# The careful copy that does what dvupdate does: a copy beside, flushed, then
# renamed over the old file and the directory flushed.
run_careful_over() {
  cp "$src" "$work/dvaro/CP.TMP" && sync "$work/dvaro/CP.TMP" &&
    mv "$work/dvaro/CP.TMP" "$cpdst" && sync "$work/dvaro"
}
run_cp_sync_over() { run_cp_sync; }
names=(dvupdate cp cp_never cp_sync dvupdate_over cp_over careful_over cp_sync_over)
labels=("dvupdate" "cp" "cp --reflink=never" "cp + fsync of the copy"
  "dvupdate, replacing" "cp, replacing" "careful copy, replacing" "cp + fsync, in place")

# Before each run: no copies, or (for a replacing run) copies in place; then
# everything on disk so that no write-back from the run before is timed.
reset() {
  rm -f "$dst" "$cpdst"
  sync
}
prepare() {
  if [[ $1 == *_over ]]; then
    [[ -e $dst ]] || cp --reflink=never "$src" "$dst"
    [[ -e $cpdst ]] || cp --reflink=never "$src" "$cpdst"
    sync
  else
    reset
  fi
}

# Microseconds taken by one run of command $1; aborts on its failure.
time_one() {
  local start end out
  prepare "$1"
  start=$(date +%s%N)
  if ! out=$("run_$1" 2>&1); then
    echo "  $1 failed: $out" >&2
    exit 1
  fi
  end=$(date +%s%N)
  if [[ $1 == dvupdate* && -n $out ]]; then echo "  dvupdate said: $out" >&2; fi
  echo $(((end - start) / 1000))
}

for n in "${names[@]}"; do time_one "$n" >/dev/null; done
reset
run_dvupdate >/dev/null 2>&1 || true
cmp -s "$src" "$dst" || echo "  warning: dvupdate's copy differs from the source"
[[ $(stat -c %Y "$src") == $(stat -c %Y "$dst" 2>/dev/null) ]] ||
  echo "  warning: dvupdate's copy does not have the source's date and time"

# Each round in an order of its own, shuffled from a fixed seed. Only
# rotated, every command would follow the same one each time, and what that
# one leaves (memory just freed, which comes back fast on a virtual machine
# that hands free memory back to its host, or copies that the next command's
# preparation must make again) would favour or burden the same command in
# every round.
unset samples med
declare -gA samples=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
RANDOM=1
for ((r = 0; r < runs; r++)); do
  order=("${names[@]}")
  for ((i = ${#order[@]} - 1; i > 0; i--)); do
    j=$((RANDOM % (i + 1)))
    t=${order[i]} && order[i]=${order[j]} && order[j]=$t
  done
  for n in "${order[@]}"; do
    t=$(time_one "$n") || exit 1
    samples[$n]+="$t "
  done
done
echo "  load average: $load_before before the runs, $(cut -d' ' -f1-3 /proc/loadavg) after"

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print int((v[NR/2]+v[NR/2+1])/2)}'; }
declare -gA med=()
echo
printf '  %-24s %10s %10s %10s %10s\n' "command" "median ms" "min ms" "max ms" "MiB/s"
for ((k = 0; k < ${#names[@]}; k++)); do
  n=${names[$k]}
  med[$n]=$(median "${samples[$n]}")
  lo=$(tr ' ' '\n' <<<"${samples[$n]}" | sed '/^$/d' | sort -n | head -n 1)
  hi=$(tr ' ' '\n' <<<"${samples[$n]}" | sed '/^$/d' | sort -n | tail -n 1)
  awk -v l="${labels[$k]}" -v m="${med[$n]}" -v lo="$lo" -v hi="$hi" -v mib="$mib" \
    'BEGIN {printf "  %-24s %10.1f %10.1f %10.1f %10.0f\n", l, m/1000, lo/1000, hi/1000, mib/(m/1e6)}'
done
echo
awk -v d="${med[dvupdate]}" -v c="${med[cp]}" -v n="${med[cp_never]}" -v s="${med[cp_sync]}" \
  -v dov="${med[dvupdate_over]}" -v cov="${med[cp_over]}" -v car="${med[careful_over]}" \
  -v csi="${med[cp_sync_over]}" -v dovs="${samples[dvupdate_over]}" -v cars="${samples[careful_over]}" 'BEGIN {
  printf "  dvupdate/(cp + fsync of copy):   %.2fx  (goal <= 1.1x: the same durable copy)\n", d/s
  printf "  dvupdate/cp:                     %.2fx\n", d/c
  printf "  dvupdate/cp --reflink=never:     %.2fx\n", d/n
  printf "  replacing: dvupdate/cp:          %.2fx\n", dov/cov
  # The spread of each, (max - min) / median, against that of the careful copy.
  n = split(dovs, a, " "); m = split(cars, b, " ")
  printf "  replacing: dvupdate/careful copy: %.2fx, spread %.2f against %.2f  (goal: at most 1.0x, spread no wider)\n", dov/car, spread(a, n), spread(b, m)
  printf "  replacing: dvupdate/(cp + fsync in place): %.2fx\n", dov/csi
  printf "RESULT replace_vs_careful %.4f %.4f %.4f %.1f %.1f %.1f %.1f %.1f %.1f %d\n", dov/car, spread(a, n), spread(b, m), dov/1000, a[1]/1000, a[n]/1000, car/1000, b[1]/1000, b[m]/1000, n
}
function spread(v, n,    i, j, t, lo, hi) {
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
  return (v[n] - v[1]) / (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
}'
[[ $show_calls == yes ]] || return 0

# How each copies: the system calls that move the bytes.
echo
if command -v strace >/dev/null 2>&1; then
  calls() {
    local log=$root/strace.txt
    reset
    strace -f -c -o "$log" "$@" >/dev/null 2>&1 </dev/null || true
    awk '/^-+ /{r++; next} r==1 && NF>=5 {c[$NF]=$4}
      END {printf "%s", "";
        n=split("copy_file_range read write pread64 pwrite64 sendfile ioctl fsync fdatasync sync_file_range fallocate fadvise64 linkat rename renameat renameat2", k, " ");
        for (i=1;i<=n;i++) if (k[i] in c) printf "%s %s, ", k[i], c[k[i]]; printf "\n"}' "$log" | sed 's/, $//'
  }
  echo "  system calls that move the bytes (strace -f -c, one run each):"
  echo "    cp:                 $(calls cp "$src" "$cpdst")"
  echo "    cp --reflink=never: $(calls cp --reflink=never "$src" "$cpdst")"
  echo "    dvupdate:           $(cd "$work" && export OS2_DRIVE_C="$root" && calls "$bin")"
  if [[ $(calls cp "$src" "$cpdst") == *copy_file_range* ]]; then
    echo "  cp here copies with copy_file_range: the kernel moves the bytes, with no"
    echo "  copy through user memory; on a file system that shares extents this is a"
    echo "  reflink or server-side copy and near free, so compare with --reflink=never."
  else
    echo "  cp here copies through user memory with read/write."
  fi
else
  echo "  strace not found: cannot tell whether cp uses copy_file_range here"
fi
}

bench_size "${DVUPDATE_MIB:-256}" "${DVUPDATE_RUNS:-7}" yes
rm -rf "${roots[@]}"
echo
bench_size 1 "${DVUPDATE_SMALL_RUNS:-31}" no
