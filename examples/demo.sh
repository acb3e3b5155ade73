#!/usr/bin/env bash
# Runs the installer on the bundled sample as a user would: drive C holds a
# scratch copy of the base product's directory, drive A the two distribution
# diskettes, made here as 1.44 MB images from sample/disk1 and sample/disk2
# with mkfs.fat and mcopy. Afterwards mtools show that the video tables
# inside DISK1.IMG carry the new sort-order mark.
#   bash examples/demo.sh [BUILD_DIR] [--directories]
# --directories puts the two disk directories in drive A instead of images.
set -euo pipefail
build=${1:-build}
media=images
[ "${2:-}" = --directories ] && media=directories
here=$(cd "$(dirname "$0")" && pwd)
# mkfs.fat and fsck.fat live in /usr/sbin, outside an ordinary user's PATH.
PATH=$PATH:/usr/sbin:/sbin
bin=$(cd "$build/bin" && pwd)
if [ ! -x "$bin/dvsetup" ]; then
  echo "The installer (dvsetup) is not built yet; the tools built so far:"
  ls "$bin"
  exit 0
fi
if [ $media = images ]; then
  missing=()
  for tool in mkfs.fat mcopy mmd mdir mtype fsck.fat; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "demo: the diskette images need dosfstools (mkfs.fat, fsck.fat) and mtools" >&2
    echo "demo: (mcopy, mmd, mdir, mtype); missing: ${missing[*]}" >&2
    echo "demo: install them (e.g. apt-get install dosfstools mtools), or run" >&2
    echo "demo:   bash examples/demo.sh $build --directories" >&2
    exit 1
  fi
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/devaro-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM HUP
cp -r "$here/sample/QRVL" "$scratch/QRVL"
cp -r "$here/sample/disk1" "$here/sample/disk2" "$scratch/"
# The files carry the date of a release, as on the real diskettes.
find "$scratch/disk1" "$scratch/disk2" -type f -exec touch -d '1992-04-17 10:00:00' {} +

export MTOOLS_SKIP_CHECK=1
mark() { od -An -tx1 -j41 -N5; }
if [ $media = images ]; then
  for n in 1 2; do
    img="$scratch/DISK$n.IMG"
    mkfs.fat -F 12 -C -n "DEVARO $n" "$img" 1440 >/dev/null
    mcopy -s -m -i "$img" "$scratch/disk$n"/* ::/
  done
  rm -rf "$scratch/disk1" "$scratch/disk2"
  export OS2_DRIVE_A="$scratch/DISK1.IMG:$scratch/DISK2.IMG"
  before=$(mtype -i "$scratch/DISK1.IMG" ::/video/VIDEO1.DB | mark)
else
  export OS2_DRIVE_A="$scratch/disk1:$scratch/disk2"
  before=$(mark <"$scratch/disk1/video/VIDEO1.DB")
fi
export OS2_DRIVE_C="$scratch"

echo "Drive A holds two diskettes ($media): $OS2_DRIVE_A"
echo "When the installer asks for DISK II, press a key: the drive takes the next one."
cd "$scratch/QRVL"
status=0
if [ -t 0 ] && [ -t 1 ]; then
  read -r -p "Press Enter to start the installer. " _
  "$bin/dvsetup" || status=$?
  # The closing screen stays until the person has read it.
  read -r -p "Press Enter for the summary. " _
  clear 2>/dev/null || printf '\033[H\033[2J'
else
  # Without a terminal each key is a byte of standard input.
  printf '\n\n\n\n' | "$bin/dvsetup" || status=$?
  echo
fi

echo "dvsetup ended with status $status; C:\\QRVL\\dvaro holds $(ls "$scratch/QRVL/dvaro" | wc -l) files:"
ls "$scratch/QRVL/dvaro" | column -c 80 2>/dev/null || ls "$scratch/QRVL/dvaro"
echo
echo "Sort-order mark of the video tables (5 bytes at 41; before: $before):"
if [ $media = images ]; then
  img="$scratch/DISK1.IMG"
  for t in VIDEO1.DB VIDEO1.QX VIDEO2.DB; do
    printf '  A:\\video\\%s:%s\n' "$t" "$(mtype -i "$img" "::/video/$t" | mark)"
  done
  echo
  echo "The video directory of DISK1.IMG, as mdir lists it:"
  mdir -i "$img" ::/video | grep -E '^[^ .]|bytes free' | grep -v '^Directory'
  echo
  clean=()
  for n in 1 2; do
    if fsck.fat -n "$scratch/DISK$n.IMG" >/dev/null 2>&1; then clean+=("DISK$n.IMG clean"); else clean+=("DISK$n.IMG NOT clean"); fi
  done
  echo "fsck.fat -n: ${clean[*]}"
else
  for t in "$scratch"/disk1/video/*.DB "$scratch"/disk1/video/*.QX; do
    printf '  %s:%s\n' "$(basename "$t")" "$(mark <"$t")"
  done
fi
exit $status
