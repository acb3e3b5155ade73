#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole fault matrix: every scenario, every file call of each program
# (up to 400 occurrences of a call, then an even sample), each failed in
# turn with EIO, and with ENOSPC or EACCES where a call writes or opens.
# Prints the runs per call and every violation with a line to reproduce it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
shift || true
exec python3 "$here/fault_matrix.py" --bin "$build/bin" "$@"
