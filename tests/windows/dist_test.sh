#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make windows-dist's zip as a Windows user takes it: the programs (and
# libdsk's DLL with its licence and source), the licence, README.txt and the
# manual pages, every text in CRLF; the same
# bytes twice from the same tree; and each program run under wine from the
# unpacked folder.
#   dist_test.sh SOURCE_DIR WIN_BUILD_DIR
set -uo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

export SOURCE_DATE_EPOCH=1767225600
bash "$source/tools/windows-dist" "$build" "$work/first.zip" >/dev/null || { echo "no zip" >&2; exit 1; }
bash "$source/tools/windows-dist" "$build" "$work/second.zip" >/dev/null
cmp -s "$work/first.zip" "$work/second.zip" || fail "two zips of the same tree differ"
SOURCE_DATE_EPOCH=1767312000 bash "$source/tools/windows-dist" "$build" "$work/later.zip" >/dev/null
cmp -s "$work/first.zip" "$work/later.zip" && fail "SOURCE_DATE_EPOCH does not reach the zip"

version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
folder=devaro-$version-win64
texts="LICENSE README dvsetup dvupdate restamp"
expected=""
# A build that linked libdsk ships its DLL, licence and source's name.
if [ -f "$build/bin/libdsk-4.dll" ]; then
  expected="$folder/LIBDSK-COPYRIGHT.txt $folder/LIBDSK-LICENSE.txt $folder/LIBDSK-SOURCE.txt "
  texts+=" LIBDSK-COPYRIGHT LIBDSK-LICENSE LIBDSK-SOURCE"
fi
expected+="$folder/LICENSE.txt $folder/README.txt $folder/dvsetup.exe $folder/dvsetup.txt"
expected+=" $folder/dvupdate.exe $folder/dvupdate.txt"
[ -f "$build/bin/libdsk-4.dll" ] && expected+=" $folder/libdsk-4.dll"
expected+=" $folder/restamp.exe $folder/restamp.txt"
listed=$(unzip -Z1 "$work/first.zip" | tr '\n' ' ')
[ "$listed" = "$expected " ] || fail "the zip holds: $listed"

unzip -q "$work/first.zip" -d "$work/unpacked" || fail "unzip"
dir=$work/unpacked/$folder
for text in $texts; do
  file=$dir/$text.txt
  [ -s "$file" ] || { fail "$text.txt is empty"; continue; }
  # Every line ends in CRLF, the last one too, and no CR stands alone.
  lines=$(wc -l < "$file")
  [ "$(grep -c $'\r$' "$file")" = "$lines" ] || fail "$text.txt has lines without CRLF"
  [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$text.txt ends without CRLF"
  [ "$(tr -cd '\r' < "$file" | wc -c)" = "$lines" ] || fail "$text.txt has a CR inside a line"
  grep -q $'\b' "$file" && fail "$text.txt holds overstrikes"
done
grep -q "version $version" "$dir/README.txt" || fail "README.txt names no version"
if [ -f "$dir/LIBDSK-SOURCE.txt" ]; then
  grep -q "source package libdsk [0-9]" "$dir/LIBDSK-SOURCE.txt" || fail "LIBDSK-SOURCE.txt names no version"
  grep -q "GNU LIBRARY GENERAL PUBLIC LICENSE" "$dir/LIBDSK-LICENSE.txt" || fail "LIBDSK-LICENSE.txt is no LGPL"
fi
for page in dvsetup dvupdate restamp; do
  grep -q "^NAME" "$dir/$page.txt" || fail "$page.txt is no manual page"
done
# The texts are Windows' own: no Linux path or command, no list of media
# separated by ":" (a name with an extension, or a path, just before one).
for text in README dvsetup dvupdate restamp; do
  file=$dir/$text.txt
  linux=$(grep -nE '/dev/|/srv/|/usr/|lsblk|mkfs|fsck|mcopy|printf|\bfg\b|\bexport\b|\.[A-Za-z]{1,3}:[^ \\]|[A-Za-z0-9]{2}:/' < <(tr -d '\r' < "$file"))
  [ -z "$linux" ] || fail "$text.txt holds Linux text:"$'\n'"$linux"
done
for page in dvsetup dvupdate restamp; do
  grep -q 'Windows' "$dir/$page.txt" || fail "$page.txt is not the page's Windows text"
done
grep -q 'set OS2_DRIVE_A=.*\.IMG";"' "$dir/dvsetup.txt" || fail "dvsetup.txt gives no quoted list"

# Each program from the unpacked folder, as a user runs it.
for program in dvsetup dvupdate restamp; do
  out=$(cd "$work" && wine64 "$dir/$program.exe" --version </dev/null 2>&1)
  status=$?
  [ $status -eq 0 ] && [[ $out == *"$version"* ]] || fail "$program.exe --version: $status $out"
done
mkdir -p "$work/c/DB/dvaro"
printf 'the sort order' > "$work/c/DB/QRVLOS2.SOR"
(cd "$work/c/DB" && OS2_DRIVE_C="Z:$work/c" OS2_FSINFO_C="512 8 100000" \
  wine64 "$dir/dvupdate.exe" </dev/null >/dev/null 2>&1) || fail "dvupdate.exe did not copy"
cmp -s "$work/c/DB/QRVLOS2.SOR" "$work/c/DB/dvaro/DVAROOS2.SOR" || fail "dvupdate.exe copied no file"
(cd "$work/c/DB" && OS2_DRIVE_C="Z:$work/c" wine64 "$dir/restamp.exe" 'Z:\nosuch\' </dev/null \
  >/dev/null 2>&1)
[ $? -eq 1 ] || fail "restamp.exe on no directory"
(cd "$work/c/DB" && OS2_DRIVE_C="Z:$work/c" wine64 "$dir/dvsetup.exe" </dev/null >/dev/null 2>&1)
[ $? -eq 125 ] || fail "dvsetup.exe without drive A"
exit $failed
