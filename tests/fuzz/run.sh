#!/usr/bin/env bash
# Builds the fuzz target with clang's libFuzzer and runs it for SECONDS
# (default 120) under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_OUT:-$top/build/fuzz}
seconds=${1:-120}
mkdir -p "$out/corpus"
srcs=("$top"/platform/{attributes,directories,dos_signals,dos_stamps,drives,file_io,find,handles,host_errors,path_lookup,process,std_streams,wildcard,noconsole}.cpp
      "$top"/common/{file_access,output,paths,program_end,system_errors}.cpp
      "$top"/sortorder/{sort_code,stamping}.cpp "$top"/restamp/directory_prefix.cpp)
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$top" "$top/tests/fuzz/text_inputs_fuzz.cpp" "${srcs[@]}" -o "$out/text_inputs_fuzz"
"$out/text_inputs_fuzz" -max_total_time="$seconds" -max_len=256 "$out/corpus"
