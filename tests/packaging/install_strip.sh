#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make install installs stripped programs; INSTALL_STRIP=0 and make
# install-debug keep their symbols. The make lines are only printed (make
# -n), so the build directory's record of a real install is left alone.
#   install_strip.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
# A make that runs the tests passes its own flags and variables down; this
# one starts afresh.
install_line() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -n -C "$source_dir" BUILD="$build_dir" DESTDIR=/nonexistent "$@" |
    grep -- 'cmake --install'
}
fail=0
for args in "install" "install INSTALL_STRIP=1"; do
  # shellcheck disable=SC2086
  if ! install_line $args | grep -q -- '--strip'; then
    echo "make $args: the programs are installed unstripped"; fail=1
  fi
done
for args in "install INSTALL_STRIP=0" "install-debug"; do
  # shellcheck disable=SC2086
  if install_line $args | grep -q -- '--strip'; then
    echo "make $args: the programs are stripped"; fail=1
  fi
done
# The strip itself: CMake found a strip program for this build.
if ! grep -Eq '^CMAKE_STRIP:FILEPATH=.+' "$build_dir/CMakeCache.txt"; then
  echo "no strip program was found for $build_dir: --strip would do nothing"; fail=1
fi
exit $fail
