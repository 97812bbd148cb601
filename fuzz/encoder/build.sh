#!/usr/bin/env bash
# Builds the encoder round-trip fuzz target with libFuzzer, ASan and UBSan:
#   bash fuzz/encoder/build.sh            -> build/fuzz-encoder/fuzz_encoder
#   build/fuzz-encoder/fuzz_encoder -max_len=8192 -max_total_time=600 fuzz/encoder/corpus fuzz/encoder/seeds
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz-encoder
mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -fno-sanitize-coverage=trace-cmp -DVEK_CHECK_MATCHES
       -Isrc -Itools -w)
sources=(src/os/os_posix.cpp src/os/*_posix.cpp src/platform/*.cpp src/unpack/*.cpp
         tools/vekpack/lz/*.cpp tools/vekpack/ppm/*.cpp tools/vekpack/compress_hook.cpp)
objects=()
# memory_module.cpp is the module's own operator new and delete, which the
# sanitizer's allocator must not be mixed with.
for s in $(printf '%s\n' "${sources[@]}" | grep -v '_module\.cpp$' | sort -u); do
  o="$out/obj/$(echo "$s" | tr / _).o"
  if [[ ! -e "$o" || "$s" -nt "$o" ]]; then clang++ "${flags[@]}" -c "$s" -o "$o"; fi
  objects+=("$o")
done
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/encoder/fuzz_encoder.cpp "${objects[@]}" -o "$out/fuzz_encoder"
echo "$out/fuzz_encoder"
