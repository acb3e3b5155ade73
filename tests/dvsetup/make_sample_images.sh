#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sample's two diskettes as 1.44 MB FAT12 images, for the dvsetup tests:
#   bash make_sample_images.sh SAMPLE_DIR OUT_DIR
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
export MTOOLS_SKIP_CHECK=1
for n in 1 2; do
  img="$2/DISK$n.IMG"
  rm -f "$img"
  mkfs.fat -F 12 -C -n "DEVARO $n" "$img" 1440 >/dev/null
  mcopy -s -m -i "$img" "$1/disk$n"/* ::/
done
