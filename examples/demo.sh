#!/usr/bin/env bash
# Runs the installer on the bundled sample: a scratch copy of the base
# product's directory (drive C) and of the distribution disk (drive A).
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/bin" && pwd)
if [ ! -x "$bin/dvsetup" ]; then
  echo "The installer (dvsetup) is not built yet; the tools built so far:"
  ls "$bin"
  exit 0
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/devaro-demo-XXXXXX")
cp -r "$here/sample/QRVL" "$scratch/QRVL"
cp -r "$here/sample/disk" "$scratch/disk"
export OS2_DRIVE_C="$scratch" OS2_DRIVE_A="$scratch/disk"
cd "$scratch/QRVL"
status=0
if [ -t 0 ]; then
  "$bin/dvsetup" || status=$?
else
  # Without a terminal each key is a byte of standard input.
  printf '\n\n\n\n' | "$bin/dvsetup" || status=$?
fi
echo
echo "dvsetup ended with status $status. Installed into $scratch/QRVL/dvaro:"
ls "$scratch/QRVL/dvaro"
echo "Sort-order mark of the video tables (byte 41):"
for t in "$scratch"/disk/video/*.DB "$scratch"/disk/video/*.QX; do
  printf '  %s: %s\n' "$(basename "$t")" "$(od -An -tx1 -j41 -N5 "$t")"
done
