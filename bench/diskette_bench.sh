#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the whole installation of the sample from two diskette images
# (OS2_DRIVE_A=DISK1.IMG:DISK2.IMG) against the same from two directories
# (OS2_DRIVE_A=disk1:disk2), and from the same images as ImageDisk files
# (DISK1.IMD:DISK2.IMD, made with dsktrans, read through libdsk and written
# back) against the raw ones, keys piped. Runs are interleaved after one
# warm-up run of each; each run starts from a fresh copy of the base
# product's directory and of the disks, made before the clock starts.
# Prints the ratios of the medians, and a RESULT line for the goal table
# (the IMD row, or why it was not run); never fails on them.
#
#   bash bench/diskette_bench.sh BUILD_DIR
# Environment: BENCH_DIR (scratch parent, default /var/tmp), DISKETTE_RUNS (default 15).
set -euo pipefail

build=${1:-build}
bin="$build/bin/dvsetup"
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ ! -x $bin ]]; then
  echo "diskette installation benchmark: skipped, $bin is not built yet"
  exit 0
fi
if ! command -v mkfs.fat >/dev/null || ! command -v mcopy >/dev/null; then
  echo "diskette installation benchmark: skipped, mkfs.fat and mcopy (dosfstools, mtools) are needed"
  exit 0
fi
bin=$(realpath "$bin")
runs=${DISKETTE_RUNS:-15}
root=$(mktemp -d "${BENCH_DIR:-/var/tmp}/diskette-bench.XXXXXX")
trap 'rm -rf "$root"' EXIT
export MTOOLS_SKIP_CHECK=1

mkdir -p "$root/master"
cp -r "$top/examples/sample/disk1" "$top/examples/sample/disk2" "$root/master/"
for n in 1 2; do
  mkfs.fat -F 12 -C "$root/master/DISK$n.IMG" 1440 >/dev/null
  mcopy -s -m -i "$root/master/DISK$n.IMG" "$root/master/disk$n"/* ::/
done
kinds=(images directories)
if ! command -v dsktrans >/dev/null; then
  imd_skipped="dsktrans (libdsk-utils) not found"
elif ! grep -q '^LIBDSK_LIBRARY:FILEPATH=/' "$build/CMakeCache.txt" 2>/dev/null; then
  imd_skipped="the build did not find libdsk"
else
  for n in 1 2; do
    dsktrans -itype raw -otype imd -format ibm1440 "$root/master/DISK$n.IMG" \
      "$root/master/DISK$n.IMD" >/dev/null 2>&1
  done
  kinds+=(imd)
fi

# Fresh media and base directory in $root/run, then one timed installation.
# Prints microseconds; aborts when the installation does not succeed.
time_one() {
  local kind=$1 start end status=0
  rm -rf "$root/run"
  mkdir -p "$root/run"
  cp -r "$top/examples/sample/QRVL" "$root/run/QRVL"
  if [[ $kind == images ]]; then
    cp "$root/master/DISK1.IMG" "$root/master/DISK2.IMG" "$root/run/"
    drive_a="$root/run/DISK1.IMG:$root/run/DISK2.IMG"
  elif [[ $kind == imd ]]; then
    cp "$root/master/DISK1.IMD" "$root/master/DISK2.IMD" "$root/run/"
    drive_a="$root/run/DISK1.IMD:$root/run/DISK2.IMD"
  else
    cp -r "$root/master/disk1" "$root/master/disk2" "$root/run/"
    drive_a="$root/run/disk1:$root/run/disk2"
  fi
  sync
  start=$(date +%s%N)
  (cd "$root/run/QRVL" && printf '\n\n\n\n' | OS2_DRIVE_C="$root/run" OS2_DRIVE_A="$drive_a" "$bin" \
    >"$root/out" 2>&1) || status=$?
  end=$(date +%s%N)
  if [[ $status -ne 0 ]]; then
    echo "diskette installation benchmark: the installation from $kind ended with status $status:" >&2
    tail -5 "$root/out" >&2
    exit 1
  fi
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for kind in "${kinds[@]}"; do
  time_one "$kind" >/dev/null
  : >"$root/$kind.us"
done
for ((r = 0; r < runs; r++)); do
  # Each round in another order, so that no kind always runs after the same one.
  order=("${kinds[@]:r % ${#kinds[@]}}" "${kinds[@]:0:r % ${#kinds[@]}}")
  for kind in "${order[@]}"; do time_one "$kind" >>"$root/$kind.us"; done
done
mi=$(median <"$root/images.us")
md=$(median <"$root/directories.us")
echo "diskette installation benchmark"
echo "  the sample's installation (27 files, video tables stamped), keys piped; $runs"
echo "  interleaved runs of each after one warm-up run, medians"
awk -v i="$mi" -v d="$md" 'BEGIN {
  printf "  from DISK1.IMG:DISK2.IMG  %8.1f ms\n", i / 1000
  printf "  from disk1:disk2          %8.1f ms\n", d / 1000
  printf "  images/directories        %8.2fx   (goal: at most 1.2x)\n", i / d
}'
if [[ -s $root/imd.us ]]; then
  mm=$(median <"$root/imd.us")
  awk -v m="$mm" -v i="$mi" -v n="$runs" 'BEGIN {
    printf "  from DISK1.IMD:DISK2.IMD  %8.1f ms\n", m / 1000
    printf "  IMD/raw images            %8.2fx   (goal: at most 1.2x)\n", m / i
    printf "RESULT diskette imd %.4f %.3f %.3f %d\n", m / i, m / 1000, i / 1000, n
  }'
else
  echo "  from DISK1.IMD:DISK2.IMD  not run: $imd_skipped"
  echo "RESULT skip diskette-imd $imd_skipped"
fi
