#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The file-server row: restamp against the least-work loop on 10,000 tables
# cold, on a file system that makes each open and read wait 1 ms
# (slow_fuse.cpp), mounted inside a mount namespace of its own.
#   bash bench/file_server_bench.sh BUILD [restamp_bench options]
# Where it cannot run (no /dev/fuse, not root, no slow_fuse built) it says
# why, and prints the RESULT line of a skipped row.
set -euo pipefail

build=${1:-build}
shift || true
[[ $build == /* ]] || build=$PWD/$build
skip() {
  echo "file-server row skipped: $1"
  echo "RESULT skip fileserver-small $1"
  exit 0
}
[[ -c /dev/fuse ]] || skip "no /dev/fuse here"
[[ $(id -u) -eq 0 ]] || skip "mounting the file system needs root"
[[ -x $build/bench/slow_fuse ]] || skip "slow_fuse not built (libfuse3-dev: bash tools/deps bench)"
command -v unshare >/dev/null || skip "no unshare"

scratch=$(mktemp -d /var/tmp/file-server-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/backing" "$scratch/mount"
echo "file-server benchmark: slow_fuse over $scratch/backing (1 ms before each open and read)"
unshare -m --propagation private bash -c '
  set -e
  build=$1 scratch=$2
  shift 2
  "$build/bench/slow_fuse" "$scratch/backing" "$scratch/mount"
  trap "umount \"$scratch/mount\"" EXIT
  "$build/bench/restamp_bench" --file-server --dir "$scratch/mount" --bin "$build/bin" \
    --cold-runs 3 --no-strace "$@"
' file-server "$build" "$scratch" "$@"
