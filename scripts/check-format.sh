#!/usr/bin/env bash
# Fails when a C or C++ source in src, tools, tests, fuzz or bench differs from the layout of
# .clang-format, and shows where. Fix with: clang-format -i FILE... (the same major version,
# since the layout it produces changes between versions).
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
find src tools tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
  -not -path '*/seeds/*' -not -path '*/regressions/*' -print0 | sort -z |
  xargs -0 "$format" --dry-run -Werror
