#!/usr/bin/env bash
# vekpack's peak memory on one large file: a 160 MiB file of real data (the
# files under /usr/lib that are below 8 MB, in name order, cut to 160 MiB),
# packed at each level with the check after packing on, as a user runs it.
# Prints the maximum resident set size (GNU time's "Maximum resident set
# size") and the CPU time of each run, and the archive's size and SHA-256 so
# that two builds can be shown to write the same bytes.
#
# With VEK_BENCH_BASELINE=<path of another vekpack> the same runs are made
# with that program too, side by side (e.g. a build of an earlier commit).
#
# Usage: bench/lz/memory.sh [work-folder]   (VEK_LEVELS overrides "1 3 5";
#   VEK_MEMORY_MB the file's size in MiB, default 160). Needs GNU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /tmp/lz-memory.XXXXXX)}
levels=${VEK_LEVELS:-"1 3 5"}
megabytes=${VEK_MEMORY_MB:-160}
mkdir -p "$work"
[ -x /usr/bin/time ] || { echo "missing GNU time (apt-get install time)" >&2; exit 2; }
VEK_JOBS=${VEK_JOBS:-2} bash "$root/scripts/build.sh" release vekpack >/dev/null
vekpack=$root/build/release/vekpack

input=$work/large-$megabytes.bin
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -ne $((megabytes << 20)) ]; then
  # (xargs stops at the first cat that head's exit ends)
  find /usr/lib -type f -size -8M -print0 2>/dev/null | LC_ALL=C sort -z | xargs -0 cat 2>/dev/null |
    head -c $((megabytes << 20)) >"$input" || true
  [ "$(stat -c %s "$input")" -eq $((megabytes << 20)) ] ||
    { echo "could not gather $megabytes MiB from /usr/lib" >&2; exit 2; }
fi

programs=("$vekpack")
names=("this build")
if [ -n "${VEK_BENCH_BASELINE:-}" ]; then
  programs=("$VEK_BENCH_BASELINE" "$vekpack")
  names=("baseline" "this build")
fi

echo "| program | level | max RSS MB | CPU s | archive bytes | archive SHA-256 (first 16) |"
echo "|---|---|---|---|---|---|"
for level in $levels; do
  for i in "${!programs[@]}"; do
    out=$work/large-m$level-$i.vek
    rm -f "$out"
    # A fixed latest time makes the archive depend on the data only.
    SOURCE_DATE_EPOCH=0 /usr/bin/time -v -o "$work/time.txt" "${programs[$i]}" -q -m"$level" "$out" "$input" \
      >/dev/null
    rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$work/time.txt")
    cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "%.1f", u + s}' "$work/time.txt")
    sum=$(sha256sum "$out" | cut -c1-16)
    echo "| ${names[$i]} | -m$level | $rss | $cpu | $(stat -c %s "$out") | $sum |"
    rm -f "$out"
  done
done
