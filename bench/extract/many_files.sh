#!/usr/bin/env bash
# Many small files: an installer of 5,000 files (100 B to 8 KiB in 50
# folders), stored (-m0) and packed (-m3), run with /s beside tar -xf and
# cp -r of the same tree, each into a fresh folder on the same disk. The
# commands take turns round by round, so a change of load on the machine
# falls on all of them alike; the medians of wall time and of CPU time (user
# and system) and their ratios to tar are printed, then the system calls of
# one run of each (strace -c -f), and the start-up of a 10-byte installer
# against /bin/true.
# VEK_BENCH_BASELINE=path/to/veksfx (a stripped module of another build, say
# main) adds its stored installer as "base", for a before/after in one run.
# Usage: bench/extract/many_files.sh [work-folder] [rounds] [files]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /tmp/many-files.XXXXXX)}
rounds=${2:-15}
count=${3:-5000}
mkdir -p "$work"
work=$(cd "$work" && pwd)

bash "$root/scripts/build.sh" release veksfx vekpack >/dev/null
strip -o "$work/veksfx" "$root/build/release/veksfx"
vekpack=$root/build/release/vekpack

if [ ! -d "$work/tree/data" ]; then
  python3 "$root/bench/extract/make_tree.py" "$work/tree/data" "$count"
fi
(cd "$work/tree" && tar -cf "$work/tree.tar" data)
rm -f "$work/stored" "$work/packed" "$work/base"
(cd "$work/tree" && "$vekpack" -q -m0 --sfx "$work/veksfx" "$work/stored" data)
(cd "$work/tree" && "$vekpack" -q -m3 --sfx "$work/veksfx" "$work/packed" data)
names=(tar cp stored packed)
if [ -n "${VEK_BENCH_BASELINE:-}" ]; then
  (cd "$work/tree" && "$vekpack" -q -m0 --sfx "$VEK_BENCH_BASELINE" "$work/base" data)
  names+=(base)
fi
echo "tree: $(find "$work/tree/data" -type f | wc -l) files, $(du -sk "$work/tree/data" | cut -f1) KiB;" \
  "installers: stored $(stat -c %s "$work/stored") B, -m3 $(stat -c %s "$work/packed") B"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

run() {  # run NAME: one extraction into $work/out/data
  case "$1" in
    tar) tar -xf "$work/tree.tar" ;;
    cp) cp -r "$work/tree/data" data ;;
    stored | packed | base) "$work/$1" /s >/dev/null ;;
  esac
}

# Wall, user and system time in ms of each run, from the shell's own
# accounting of the command and its children.
declare -A wall cpu usr
TIMEFORMAT='%3R %3U %3S'
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    { time (cd "$work/out" && run "$name"); } 2>"$work/time.txt"
    read -r real user sys < <(tail -n 1 "$work/time.txt")
    wall[$name]+="$(awk -v v="$real" 'BEGIN { printf "%d", v * 1000 }') "
    cpu[$name]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1000 }') "
    usr[$name]+="$(awk -v u="$user" 'BEGIN { printf "%d", u * 1000 }') "
    # Every extraction must have written the whole tree.
    diff -r "$work/tree/data" "$work/out/data" >/dev/null || { echo "$name: tree differs" >&2; exit 1; }
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
declare -A medWall medCpu medUsr
for name in "${names[@]}"; do
  medWall[$name]=$(echo "${wall[$name]}" | median)
  medCpu[$name]=$(echo "${cpu[$name]}" | median)
  medUsr[$name]=$(echo "${usr[$name]}" | median)
done
echo
echo "median of $rounds rounds, ms and ratio to tar -xf:"
echo "            wall          CPU (user + system)   of which user"
for name in "${names[@]}"; do
  awk -v n="$name" -v w="${medWall[$name]}" -v wb="${medWall[tar]}" -v c="${medCpu[$name]}" -v cb="${medCpu[tar]}" \
    -v u="${medUsr[$name]}" 'BEGIN { printf "  %-8s %6d  %.2f      %6d  %.2f            %6d\n", n, w, w / wb, c, c / cb, u }'
done

if command -v strace >/dev/null; then
  echo
  echo "system calls of one run (strace -c -f):"
  declare -A cmds=([tar]="tar -xf $work/tree.tar" [cp]="cp -r $work/tree/data data"
                   [stored]="$work/stored /s" [packed]="$work/packed /s" [base]="$work/base /s")
  files=$(find "$work/tree/data" -type f | wc -l)
  for name in "${names[@]}"; do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    (cd "$work/out" && strace -c -f -o "$work/strace-$name.txt" ${cmds[$name]} >/dev/null 2>&1)
    awk -v n="$name" -v f="$work/strace-$name.txt" -v files="$files" \
      '/ total$/ { printf "  %-8s %7d  %4.1f per file  (%s)\n", n, $4, $4 / files, f }' "$work/strace-$name.txt"
  done
fi

if command -v hyperfine >/dev/null; then
  echo
  printf '0123456789' >"$work/ten.txt"
  rm -f "$work/tiny"
  (cd "$work" && "$vekpack" -q -m3 --sfx "$work/veksfx" "$work/tiny" ten.txt)
  mkdir -p "$work/tiny-out"
  cd "$work/tiny-out"
  echo "start-up: the 10-byte installer (-m3) against /bin/true"
  hyperfine -N --warmup 5 --runs 100 --prepare "rm -f $work/tiny-out/ten.txt" \
    "$work/tiny /s" /bin/true 2>&1 | grep -E "Benchmark|Time|Range|±" || true
fi
