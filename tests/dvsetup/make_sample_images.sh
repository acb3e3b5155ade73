#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sample's two diskettes as 1.44 MB FAT12 images, and as ImageDisk,
# CopyQM and TeleDisk images where dsktrans (libdsk-utils) is here, for the
# dvsetup tests:
#   bash make_sample_images.sh SAMPLE_DIR OUT_DIR
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
export MTOOLS_SKIP_CHECK=1
# Without the tools there are no images, and the tests that need them say so.
for tool in mkfs.fat mcopy; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found: the sample's images are not made" >&2
    rm -f "$2/DISK1.IMG" "$2/DISK2.IMG"
    exit 0
  fi
done
for n in 1 2; do
  img="$2/DISK$n.IMG"
  rm -f "$img"
  mkfs.fat -F 12 -C -n "DEVARO $n" "$img" 1440 >/dev/null
  mcopy -s -m -i "$img" "$1/disk$n"/* ::/
done
# The same diskettes as ImageDisk, CopyQM and TeleDisk images, where
# libdsk's tools are here.
for n in 1 2; do
  for format in imd:IMD copyqm:CQM tele:TD0; do
    rm -f "$2/DISK$n.${format#*:}"
    if command -v dsktrans >/dev/null; then
      dsktrans -itype raw -otype "${format%%:*}" -format ibm1440 "$2/DISK$n.IMG" \
        "$2/DISK$n.${format#*:}" >/dev/null 2>&1
    fi
  done
done
