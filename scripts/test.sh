#!/usr/bin/env bash
# Set-up, all three builds, every test: natively under sanitizers, then win64 under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh win32 veksfx
i686-w64-mingw32-strip -o build/win32/veksfx-stripped.exe build/win32/veksfx.exe
echo "win32 module size (stripped): $(stat -c %s build/win32/veksfx-stripped.exe) bytes"
bash scripts/build.sh native
# The module carries its archive within the first 512 KiB, which a sanitizer
# build is too large for: the end-to-end tests run a stripped release module.
bash scripts/build.sh release veksfx
strip -o build/release/veksfx-stripped build/release/veksfx
bash scripts/build.sh win64
export VEK_WINEPREFIX=$(mktemp -d /tmp/vek-wine.XXXXXX)/prefix
logs=$(mktemp -d)
rc=0
(cd build/native && VEK_E2E_MODULE=$PWD/../release/veksfx-stripped ctest --output-on-failure -j2) 2>&1 | tee "$logs/native" || rc=1
(cd build/win64 && ctest --output-on-failure) 2>&1 | tee "$logs/win64" || rc=1
WINEPREFIX=$VEK_WINEPREFIX "$(dirname "$(readlink -f /usr/lib/wine/wine64)")/wineserver" -k 2>/dev/null || true
# One closing line for both runs: programs passed and failed, native and win64.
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
