#!/usr/bin/env bash
# Builds the decoder's libFuzzer harness with clang (ASan + UBSan).
#   fuzz/unpack/build.sh [output-folder]     default: build/fuzz-unpack
# Run it, for example, with a corpus folder and one job:
#   nice -n 10 build/fuzz-unpack/fuzz_unpack -max_len=65536 -max_total_time=600 fuzz/corpus-unpack
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz-unpack}
mkdir -p "$out"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -fno-exceptions -fno-rtti -I "$root/src" \
  "$root"/src/unpack/*.cpp "$root/src/platform/crc32.cpp" "$root/fuzz/unpack/fuzz_unpack.cpp" -o "$out/fuzz_unpack"
echo "$out/fuzz_unpack"
