#!/usr/bin/env bash
# Configures and builds one of the builds: native (ASan+UBSan), win32, win64, i686 (32-bit Linux, run
# under qemu-i386); release (native, optimised); or fuzz (clang, the libFuzzer programs build/fuzz/fuzz_<name>,
# see fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-native}; shift || true
jobs=${VEK_JOBS:-2}
case "$kind" in
  native)  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON \
             -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null ;;
  release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_TESTS=OFF >/dev/null ;;
  win64)   cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
             -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-win64.cmake >/dev/null ;;
  win32)   cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DVEK_TESTS=OFF \
             -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-win32.cmake >/dev/null ;;
  fuzz)    cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
             -DCMAKE_CXX_COMPILER=clang++ -DVEK_SANITIZE=ON -DVEK_FUZZ=ON -DVEK_TESTS=OFF \
             -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null ;;
  i686)    cmake -S . -B build/i686 -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
             -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake >/dev/null ;;
  *) echo "usage: build.sh native|release|win32|win64|i686|fuzz [targets...]" >&2; exit 2 ;;
esac
if (($#)); then
  cmake --build "build/$kind" -j "$jobs" --target "$@"
else
  cmake --build "build/$kind" -j "$jobs"
fi
