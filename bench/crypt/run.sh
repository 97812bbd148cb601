#!/usr/bin/env bash
# Builds and runs the crypt benchmark (Release, outside the project's build).
# OpenSSL's headers come from Debian's libssl-dev: apt-get install libssl-dev
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VEK_BENCH_BUILD:-$root/build/bench-crypt}
if [ ! -f /usr/include/openssl/sha.h ]; then
  echo "bench/crypt needs libssl-dev (apt-get install libssl-dev)" >&2
  exit 2
fi
cmake -S "$root/bench/crypt" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${VEK_JOBS:-2}" >/dev/null
status=0
"$build/bench_crypt" || status=$?
echo
# The portable code against OpenSSL with its SHA and AES extensions masked
# (leaf 1 ECX bit 25 and leaf 7 EBX bit 29 of its capability vector).
OPENSSL_ia32cap="~0x200000000000000:~0x20000000" "$build/bench_crypt" --portable || true
exit $status
