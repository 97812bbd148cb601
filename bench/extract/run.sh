#!/usr/bin/env bash
# Extraction throughput against cp on real files of this machine: regular
# files from /usr/lib under 64 MiB each, in name order, until about 400 MiB,
# packed stored (vekpack -m0) and extracted three times beside three cp runs.
# Usage: bench/extract/run.sh [work-folder] [MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$(bash "$root/bench/extract/build.sh" | tail -1)
vekpack=$(dirname "$bench")/vekpack
work=${1:-$(mktemp -d /tmp/extract-bench.XXXXXX)}
limit_mib=${2:-400}
mkdir -p "$work"
if [ ! -f "$work/data.vek" ]; then
  rm -rf "$work/data"
  mkdir -p "$work/data"
  find /usr/lib -type f -size -64M -printf '%s %p\n' 2>/dev/null | LC_ALL=C sort -k2 >"$work/all.list"
  awk -v limit=$((limit_mib << 20)) '{ if (total + $1 > limit) exit; total += $1; sub(/^[0-9]+ /, ""); print }' \
    "$work/all.list" >"$work/files.list"
  # Folders as they are under /usr/lib, so the tree has realistic depth.
  tar -cf - -T "$work/files.list" 2>/dev/null | tar -xf - -C "$work/data"
  (cd "$work" && "$vekpack" -q -m0 data.vek data)
fi
echo "files: $(find "$work/data" -type f | wc -l), folders: $(find "$work/data" -type d | wc -l)"
"$bench" "$work/data.vek" "$work/data" "$work"
