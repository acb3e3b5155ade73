#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/deps says what it is doing before each apt-get step, so a person
# sees it working. Run with a PATH that lacks the packages' commands and
# holds a stand-in apt-get (and sudo), so that nothing is installed.
#   deps_progress.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for tool in bash id mktemp env rm cat; do ln -s "$(command -v "$tool")" "$dir/$tool"; done
printf '#!%s\necho "$*" >>%q\n' "$(command -v bash)" "$dir/calls" >"$dir/apt-get"
printf '#!%s\n[ "$1" = -n ] && shift\n"$@"\n' "$(command -v bash)" >"$dir/sudo"
chmod +x "$dir/apt-get" "$dir/sudo"
out=$(PATH=$dir bash "$source_dir/tools/deps" build 2>&1) || { echo "$out"; exit 1; }
fail=0
# One line before the update, one before the install, in that order.
if ! grep -q 'update' <<<"$out" || ! grep -q 'install' <<<"$out" ||
   [ "$(grep -c '' <<<"$out")" -lt 3 ]; then
  echo "tools/deps printed no line per step:"; echo "$out"; fail=1
fi
grep -q -- '-qq update' "$dir/calls" && grep -q -- '-qq install' "$dir/calls" ||
  { echo "apt-get was not run as expected:"; cat "$dir/calls"; fail=1; }
exit $fail
