#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang's libFuzzer and runs them for SECONDS
# (default 120) in all, shared between them, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_OUT:-$top/build/fuzz}
seconds=${1:-120}
mkdir -p "$out/corpus" "$out/fat_corpus"
# The targets' scratch drives live in a directory of their own, removed at the end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/devaro-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export TMPDIR=$scratch
fat=("$top"/platform/media/fat/{fat_boot_sector,fat_chain,fat_directory,fat_check,fat_file_data,fat_volume,sector_sources}.cpp
     "$top"/platform/signals/written_media.cpp)
# The POSIX platform without its console (but the key decoder) and the
# start check, and the file services and sort-order code above it.
mapfile -t platform < <(cd "$top" && find platform -name '*.cpp' ! -path '*/win32/*' \
  ! -path 'platform/console/*' ! -name start_check.cpp ! -name held_image.cpp | sort)
srcs=("${platform[@]/#/$top/}" "$top"/platform/console/{key_decode,no_console}.cpp
      "$top"/common/files/{file_access,output,paths,program_end,system_errors}.cpp
      "$top"/sortorder/{sort_code,stamping}.cpp "$top"/restamp/directory_prefix.cpp)
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$top" "$top/tests/fuzz/text_inputs_fuzz.cpp" "${srcs[@]}" -o "$out/text_inputs_fuzz"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$top" "$top/tests/fuzz/fat_image_fuzz.cpp" "${fat[@]}" -o "$out/fat_image_fuzz"
bash "$top/tests/fuzz/fat_seeds.sh" "$out/fat_corpus"
"$out/text_inputs_fuzz" -max_total_time=$((seconds / 2)) -max_len=256 "$out/corpus"
"$out/fat_image_fuzz" -max_total_time=$((seconds - seconds / 2)) -max_len=131072 -rss_limit_mb=4096 \
  "$out/fat_corpus"
