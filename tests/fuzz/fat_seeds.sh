#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes a few small real diskette images into DIR as seeds for
# fat_image_fuzz: made by mkfs.fat, filled by mtools (subdirectories, long
# names, a label, attributes, a deleted and a fragmented file, and one image
# whose file is cross-linked into a directory). Large images
# are cut after their last used sector and given odd length, which the fuzz
# target reads as "pad with zeros to the size the boot sector claims".
set -euo pipefail
mkdir -p "$1"
dir=$(cd "$1" && pwd)
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || {
  echo "fat_seeds.sh: mkfs.fat and mtools are needed for the seeds; none written" >&2
  exit 0
}
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 3000 /dev/urandom >a.bin
head -c 700 /dev/urandom >b.bin
echo "small" >'Long name here.txt'

fill() {
  local img=$1
  mmd -i "$img" ::/SUB ::/SUB/DEEP
  mcopy -i "$img" a.bin ::/A.BIN
  mcopy -i "$img" b.bin ::/B.BIN
  mcopy -i "$img" a.bin ::/SUB/C.BIN
  mcopy -i "$img" 'Long name here.txt' ::/SUB/DEEP/
  mdel -i "$img" ::/B.BIN
  mcopy -i "$img" a.bin ::/FRAG.BIN
  mattrib -i "$img" +h +s +r ::/A.BIN
}

# Cut after the last non-zero sector, plus one byte for odd length.
cut_short() {
  local img=$1 out=$2 last
  last=$(od -A d -v -t x1 -w512 "$img" | awk '$2 != "" { for (i = 2; i <= NF; i++) if ($i != "00") { n = $1 } } END { print n + 512 }')
  head -c "$last" "$img" >"$out"
  printf '\001' >>"$out"
}

mkfs.fat -F 12 -C -n SEED tiny.img 64 >/dev/null && fill tiny.img && cp tiny.img "$dir/fat12-64k.img"
mkfs.fat -F 12 -C -s 1 -r 16 small.img 40 >/dev/null && mcopy -i small.img b.bin ::/B.BIN &&
  cp small.img "$dir/fat12-40k.img"
mkfs.fat -F 12 -C floppy.img 1440 >/dev/null && fill floppy.img && cut_short floppy.img "$dir/fat12-1440k.short"
mkfs.fat -F 16 -s 1 -C hard.img 4096 >/dev/null && fill hard.img && cut_short hard.img "$dir/fat16-4m.short"
# A one-cluster file whose cluster is a directory's: no write may land there.
cp tiny.img crossed.img
python3 - crossed.img <<'PY' && cp crossed.img "$dir/fat12-64k-crossed.img"
import sys
image = bytearray(open(sys.argv[1], "rb").read())
entry = lambda name: next(at for at in range(0, len(image) - 32, 32) if image[at:at + 11] == name)
sub, small = entry(b"SUB        "), entry(b"LONGNA~1TXT")
image[small + 26:small + 28] = image[sub + 26:sub + 28]
open(sys.argv[1], "wb").write(image)
PY
