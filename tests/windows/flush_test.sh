#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The durable copy on Windows flushes the new file before it renames it over
# the old one: dvupdate.exe run under wine's relay trace, whose lines show
# each call the program makes into the system's libraries with its handle.
#   flush_test.sh WIN_BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/DB/dvaro"
printf '"intl" the sort order' > "$work/c/DB/QRVLOS2.SOR"
printf 'old' > "$work/c/DB/dvaro/DVAROOS2.SOR"
printf 'p' > "$work/c/DB/dvaro/DVAROOS2.EXE"
(cd "$work/c/DB" && OS2_DRIVE_C="Z:$work/c" WINEDEBUG=+relay \
  wine64 "$build/bin/dvupdate.exe" </dev/null >"$work/out" 2>"$work/trace")
status=$?
[ $status -eq 0 ] || { echo "dvupdate.exe: status $status"; cat "$work/out"; exit 1; }
cmp -s "$work/c/DB/QRVLOS2.SOR" "$work/c/DB/dvaro/DVAROOS2.SOR" || { echo "dvupdate.exe copied nothing"; exit 1; }
if ! grep -q 'Call KERNEL32\.' "$work/trace"; then
  echo "wine's relay trace shows no calls here (WINEDEBUG=+relay): the flush cannot be seen"
  exit 77
fi
# The rename is SetFileInformationByHandle(handle, FileRenameInfo = 3, ...);
# the same handle must be flushed before it.
calls=$(grep -o 'Call KERNEL32\.\(FlushFileBuffers\|SetFileInformationByHandle\)([0-9a-f,]*' \
  "$work/trace" | sed 's/^Call KERNEL32\.//')
handle=$(sed -n 's/^SetFileInformationByHandle(\([0-9a-f]*\),00000003.*/\1/p' <<<"$calls" | head -1)
[ -n "$handle" ] || { echo "no rename by handle in the trace"; exit 1; }
renamed=$(grep -n -m1 "^SetFileInformationByHandle($handle,00000003" <<<"$calls" | cut -d: -f1)
flushed=$(grep -n -m1 "^FlushFileBuffers($handle" <<<"$calls" | cut -d: -f1)
if [ -z "$flushed" ] || [ "$flushed" -gt "$renamed" ]; then
  echo "the new file (handle $handle) is renamed over the old one unflushed:"
  echo "$calls"
  exit 1
fi
