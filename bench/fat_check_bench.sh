#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the check of a diskette's structure when it is taken up, on a full
# 1.44 MB FAT12 image (106 files in the root and three directories) and a
# 20 MiB FAT16 image (2,000 files in 20 directories), made with mkfs.fat
# and mcopy from our own bytes. Never fails on the figures.
#   bash bench/fat_check_bench.sh BUILD_DIR
# Environment: BENCH_DIR (scratch parent, default /var/tmp).
set -euo pipefail
build=${1:-build}
bin="$build/bench/fat_check_bench"
PATH=$PATH:/usr/sbin
if [[ ! -x $bin ]]; then
  echo "volume check benchmark: skipped, $bin is not built yet"
  exit 0
fi
if ! command -v mkfs.fat >/dev/null || ! command -v mcopy >/dev/null; then
  echo "volume check benchmark: skipped, mkfs.fat and mcopy (dosfstools, mtools) are needed"
  exit 0
fi
bin=$(realpath "$bin")
root=$(mktemp -d "${BENCH_DIR:-/var/tmp}/fat-check-bench.XXXXXX")
trap 'rm -rf "$root"' EXIT
export MTOOLS_SKIP_CHECK=1
mkdir -p "$root/small/MISC" "$root/small/VIDEO" "$root/small/DVARO" "$root/big"
subdirs=("" MISC VIDEO DVARO)
for i in $(seq 1 106); do
  head -c $(((i * 7919) % 24000 + 100)) /dev/zero | tr '\0' 'd' >"$root/small/${subdirs[i % 4]}/F$i.DAT"
done
for d in $(seq 1 20); do
  mkdir -p "$root/big/D$d"
  for i in $(seq 1 100); do
    head -c $(((i * d * 131) % 16000 + 50)) /dev/zero | tr '\0' 'b' >"$root/big/D$d/F$i.DAT"
  done
done
mkfs.fat -F 12 -C "$root/FULL144.IMG" 1440 >/dev/null
mcopy -s -i "$root/FULL144.IMG" "$root/small"/* ::/
mkfs.fat -F 16 -C "$root/DISK20M.IMG" 20480 >/dev/null
mcopy -s -i "$root/DISK20M.IMG" "$root/big"/* ::/
echo "volume check when a diskette is taken up (open, boot sector, FAT and check;"
echo "the check alone), medians of 50, from the page cache:"
(cd "$root" && "$bin" --rounds 50 FULL144.IMG DISK20M.IMG)
