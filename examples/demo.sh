#!/usr/bin/env bash
# Runs the installer on the bundled sample, in a scratch copy.
set -euo pipefail
build=${1:-build}
if [ ! -x "$build/bin/dvsetup" ]; then
  echo "The installer (dvsetup) is not built yet; the tools built so far:"
  ls "$build/bin"
  exit 0
fi
