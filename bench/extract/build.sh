#!/usr/bin/env bash
# Builds bench/extract/extract_bench optimised (-O2, no sanitizers) into
# build/bench-extract, together with the vekpack tool that packs its input.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/bench-extract
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVEK_TESTS=OFF >/dev/null
cmake --build "$out" -j "${VEK_JOBS:-2}" --target vekpack vekextract vekarchive vekunpack vekcrypt vekplatform
libs=("$out/libvekextract.a" "$out/libvekarchive.a" "$out/libvekextract.a" "$out/libvekarchive.a"
      "$out/libvekunpack.a" "$out/libvekcrypt.a" "$out/libvekplatform.a")
g++ -std=c++20 -O2 -DNDEBUG -fno-exceptions -fno-rtti -Wall -Wextra -Wshadow -Wno-unused-parameter -Werror -I "$root/src" \
  "$root/bench/extract/extract_bench.cpp" "${libs[@]}" -o "$out/extract_bench"
echo "$out/extract_bench"
