#!/usr/bin/env bash
# Builds bench/lz/lz_bench optimised (-O2, no sanitizers) into build/bench-lz.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/bench-lz
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVEK_TESTS=OFF >/dev/null
cmake --build "$out" -j "${VEK_JOBS:-2}" --target vekpacklib
g++ -std=c++20 -O2 -DNDEBUG -fno-exceptions -fno-rtti -Wall -Wextra -Wshadow -Wno-unused-parameter -Werror \
  -I "$root/src" -I "$root/tools" \
  "$root/bench/lz/lz_bench.cpp" -Wl,--start-group "$out"/lib*.a -Wl,--end-group -o "$out/lz_bench"
echo "$out/lz_bench"
