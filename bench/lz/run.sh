#!/usr/bin/env bash
# Compression figures of the LZ encoder and decode figures of the module's
# decoder, beside gzip, xz and zstd, on two data sets made from this machine:
#   libs: shared libraries from /usr/lib (about 40 MB, tarred)
#   text: manual pages, uncompressed (about 30 MB, tarred)
# Prints a Markdown table. Speeds are input megabytes (2^20 bytes) per CPU second; each
# decode is run five times.
# Usage: bench/lz/run.sh [work-folder]   (needs gzip, xz-utils, zstd, GNU time)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$(bash "$root/bench/lz/build.sh" | tail -1)
work=${1:-$(mktemp -d /tmp/lz-bench.XXXXXX)}
mkdir -p "$work"
for tool in gzip xz zstd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install gzip xz-utils zstd time)" >&2; exit 2; }
done

make_sets() {
  if [ ! -f "$work/libs.tar" ]; then
    # Regular .so files under 8 MB, in name order, until 40 MB.
    find /usr/lib -name '*.so*' -type f -size -8M 2>/dev/null | LC_ALL=C sort |
      awk -v limit=$((40 << 20)) '{ cmd = "stat -c %s \"" $0 "\""; cmd | getline s; close(cmd);
                                     if (total + s > limit) exit; total += s; print }' >"$work/libs.list" || true
    # (awk stops reading at the limit, which ends the pipeline's first commands early)
    tar -cf "$work/libs.tar" -T "$work/libs.list" 2>/dev/null
  fi
  if [ ! -f "$work/text.tar" ]; then
    rm -rf "$work/text" && mkdir -p "$work/text"
    local total=0
    while read -r f; do
      out="$work/text/$(basename "${f%.gz}")"
      zcat -f "$f" >"$out" 2>/dev/null || continue
      total=$((total + $(stat -c %s "$out")))
      [ $total -lt $((30 << 20)) ] || break
    done < <(find /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man5 /usr/share/man/man7 /usr/share/man/man8 \
               -type f 2>/dev/null | LC_ALL=C sort)
    tar -cf "$work/text.tar" -C "$work" text
  fi
}

# Runs a command five times with output to /dev/null; prints "cpu_seconds maxrss_kb": the mean
# CPU time (user + system, as the machine may be shared; the mean evens out the 10 ms ticks of
# the accounting) and the largest peak memory.
timed() {
  local total=0 rss=0
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%U %S %M" -o "$work/time.out" "$@" >/dev/null 2>"$work/err.out"
    read -r u s m <"$work/time.out"
    total=$(awk -v t="$total" -v u="$u" -v s="$s" 'BEGIN { print t + u + s }')
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$(awk -v t="$total" 'BEGIN { print t / 5 }') $rss"
}

# CPU seconds of one run of a command writing to the given file.
cpu_once() {
  local out=$1; shift
  /usr/bin/time -f "%U %S" -o "$work/time.out" "$@" >"$out" 2>"$work/err.out"
  awk '{ print $1 + $2 }' "$work/time.out"
}

mbps() { awk -v b="$1" -v s="$2" 'BEGIN { if (s <= 0) s = 0.001; printf "%.1f", b / 1048576 / s }'; }

make_sets
echo "| set | coder | packed bytes | packed/input | pack MB/s | unpack MB/s | unpack speed vs gzip -d | unpack peak RSS |"
echo "|---|---|---|---|---|---|---|---|"
for set in libs text; do
  in="$work/$set.tar"
  size=$(stat -c %s "$in")
  declare -A packed=() packSpeed=() unpackTime=() unpackRss=()
  for coder in "gzip -9:gz" "xz -6:xz" "zstd -19:zst"; do
    name=${coder%%:*}; ext=${coder##*:}; tool=${name%% *}; opt=${name#* }
    secs=$(cpu_once "$in.$ext" $tool $opt -c "$in")
    packed[$name]=$(stat -c %s "$in.$ext")
    packSpeed[$name]=$(mbps "$size" "$secs")
    read -r t m < <(timed $tool -dc "$in.$ext")
    unpackTime[$name]=$t; unpackRss[$name]=$m
  done
  # Our levels as they are (x86 filter on from level 2) and without the x86 filter.
  # "vekpack": the whole set as one entry the way vekpack packs it (at level 5 the smaller of
  # PPMd and LZ).
  for variant in 3 5 3:nox86 5:nox86 5:vekpack; do
    level=${variant%%:*}; option=${variant#"$level"}; option=${option#:}
    name="ours level $level${option:+ ($option)}"
    file="$in.l$level$option"
    if [ "$option" = vekpack ]; then
      secs=$(cpu_once /dev/null "$bench" pack-vekpack "$level" "$in" "$file")
    else
      secs=$(cpu_once /dev/null "$bench" pack "$level" "$in" "$file" $option)
    fi
    packed[$name]=$(stat -c %s "$file")
    packSpeed[$name]=$(mbps "$size" "$secs")
    # Check the round trip once, then time it.
    "$bench" unpack "$file" "$size" 2>/dev/null | cmp -s - "$in" || { echo "round trip failed: $set $name" >&2; exit 1; }
    read -r t m < <(timed "$bench" unpack "$file" "$size")
    unpackTime[$name]=$t; unpackRss[$name]=$m
  done
  gz=${unpackTime["gzip -9"]}
  for name in "gzip -9" "xz -6" "zstd -19" "ours level 3" "ours level 5" "ours level 3 (nox86)" "ours level 5 (nox86)" \
              "ours level 5 (vekpack)"; do
    t=${unpackTime[$name]}
    vs=$(awk -v g="$gz" -v t="$t" 'BEGIN { if (t <= 0) t = 0.001; printf "%.2fx", g / t }')
    ratio=$(awk -v p="${packed[$name]}" -v s="$size" 'BEGIN { printf "%.4f", p / s }')
    rss=$(awk -v k="${unpackRss[$name]}" 'BEGIN { printf "%.1f", k / 1024 }')
    echo "| $set ($size bytes) | $name | ${packed[$name]} | $ratio | ${packSpeed[$name]} | $(mbps "$size" "$t") | $vs | $rss MB |"
  done
  unset packed packSpeed unpackTime unpackRss
done
