#!/usr/bin/env bash
# Builds the archive reader fuzz target with libFuzzer, ASan and UBSan:
#   bash fuzz/archive/build.sh            -> build/fuzz-archive/fuzz_archive
#   build/fuzz-archive/fuzz_archive -max_len=70000 fuzz/archive/corpus fuzz/archive/seeds
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz-archive
mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -Isrc -Itools -w)
sources=(src/os/os_posix.cpp src/os/*_posix.cpp src/platform/*.cpp src/crypt/*.cpp src/unpack/*.cpp
         src/archive/*.cpp src/extract/*.cpp)
objects=()
for s in $(printf '%s\n' "${sources[@]}" | sort -u); do
  o="$out/obj/$(echo "$s" | tr / _).o"
  clang++ "${flags[@]}" -c "$s" -o "$o"
  objects+=("$o")
done
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/archive/fuzz_archive.cpp "${objects[@]}" -o "$out/fuzz_archive"
echo "$out/fuzz_archive"
