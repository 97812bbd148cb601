#!/usr/bin/env bash
# Set-up, all three builds, every test: natively under sanitizers, then win64 under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh win32 veksfx
strip -o build/win32/veksfx-stripped.exe build/win32/veksfx.exe 2>/dev/null \
  || i686-w64-mingw32-strip -o build/win32/veksfx-stripped.exe build/win32/veksfx.exe
echo "win32 module size (stripped): $(stat -c %s build/win32/veksfx-stripped.exe) bytes"
bash scripts/build.sh native
bash scripts/build.sh win64
export VEK_WINEPREFIX=$(mktemp -d /tmp/vek-wine.XXXXXX)/prefix
rc=0
(cd build/native && ctest --output-on-failure -j2) || rc=1
(cd build/win64 && ctest --output-on-failure) || rc=1
# ctest of the last build prints the summary; repeat one overall line for readers.
exit $rc
