#!/usr/bin/env bash
# Set-up, the builds, every test: natively under sanitizers, win64 under wine64, and the 32-bit code
# (i686 Linux) under qemu-i386.
set -euo pipefail
cd "$(dirname "$0")/.."
# Includes must follow the layers of docs/layers.txt (a second, no build needed).
bash scripts/check-layers.sh
bash scripts/setup.sh
# The sources follow .clang-format (a few seconds).
bash scripts/check-format.sh
# The link checks the stripped module against its budget (cmake/module-check.cmake).
bash scripts/build.sh win32 veksfx
i686-w64-mingw32-strip -o build/win32/veksfx-stripped.exe build/win32/veksfx.exe
echo "win32 module size (stripped): $(stat -c %s build/win32/veksfx-stripped.exe) bytes"
bash scripts/build.sh native
# The module carries its archive within the first 512 KiB, which a sanitizer
# build is too large for: the end-to-end tests run a stripped release module.
bash scripts/build.sh release veksfx
strip -o build/release/veksfx-stripped build/release/veksfx
bash scripts/build.sh win64
bash scripts/build.sh i686
i686-linux-gnu-strip -o build/i686/veksfx-stripped build/i686/veksfx
export VEK_WINEPREFIX=$(mktemp -d /tmp/vek-wine.XXXXXX)/prefix
logs=$(mktemp -d)
rc=0
(cd build/native && VEK_E2E_MODULE=$PWD/../release/veksfx-stripped ctest --output-on-failure -j2) 2>&1 | tee "$logs/native" || rc=1
# Under Xvfb, so that the window tests and the library planting test open real windows; two at a
# time, those with windows one after another (RESOURCE_LOCK display, tests/CMakeLists.txt).
(cd build/win64 && xvfb-run -a ctest --output-on-failure -j2) 2>&1 | tee "$logs/win64" || rc=1
# The 32-bit code, on a processor model with SSE4.1, PCLMUL and AES-NI (qemu offers no SHA
# extensions): the crypt tests also switch the extensions off themselves. Then the crypt, CRC and
# end-to-end tests once more on a model without any of them, so that detection picks the portable code.
export VEK_QEMU_SHIM=$(mktemp -d /tmp/vek-qemu.XXXXXX)
(cd build/i686 && QEMU_CPU=max VEK_E2E_MODULE=$PWD/veksfx-stripped ctest --output-on-failure -j2) 2>&1 |
  tee "$logs/i686" || rc=1
(cd build/i686 && QEMU_CPU=qemu32 VEK_E2E_MODULE=$PWD/veksfx-stripped ctest --output-on-failure -j2 \
  -R '^(crypt|platform|e2e)\.') 2>&1 | tee "$logs/i686-portable" || rc=1
WINEPREFIX=$VEK_WINEPREFIX "$(dirname "$(readlink -f /usr/lib/wine/wine64)")/wineserver" -k 2>/dev/null || true
# One closing line for all runs: tests passed and failed, native, win64 and i686.
passed=0; failed=0
for f in "$logs"/*; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$f" | tail -1 || true)
  if [ -z "$line" ]; then rc=1; continue; fi
  f_=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  t_=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + t_ - f_)); failed=$((failed + f_))
done
((failed == 0)) || rc=1
echo "ctest: $passed passed, $failed failed"
exit $rc
