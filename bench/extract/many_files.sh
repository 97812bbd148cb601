#!/usr/bin/env bash
# Many small files: an installer of 5,000 files (100 B to 8 KiB in 50
# folders), stored (-m0) and packed (-m3), run with /s beside tar -xf and
# cp -r of the same tree, each into a fresh folder on the same disk. The
# commands take turns round by round, so a change of load on the machine
# falls on all of them alike; medians and ratios to tar are printed, then
# the system calls of one run of each (strace -c -f), and the start-up of a
# 10-byte installer against /bin/true.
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
rm -f "$work/stored" "$work/packed"
(cd "$work/tree" && "$vekpack" -q -m0 --sfx "$work/veksfx" "$work/stored" data)
(cd "$work/tree" && "$vekpack" -q -m3 --sfx "$work/veksfx" "$work/packed" data)
echo "tree: $(find "$work/tree/data" -type f | wc -l) files, $(du -sk "$work/tree/data" | cut -f1) KiB;" \
  "installers: stored $(stat -c %s "$work/stored") B, -m3 $(stat -c %s "$work/packed") B"

names=(tar cp stored packed)
run() {  # run NAME: one extraction into $work/out/data
  case "$1" in
    tar) tar -xf "$work/tree.tar" ;;
    cp) cp -r "$work/tree/data" data ;;
    stored) "$work/stored" /s >/dev/null ;;
    packed) "$work/packed" /s >/dev/null ;;
  esac
}
now() { date +%s%N; }

declare -A times
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    start=$(now)
    (cd "$work/out" && run "$name")
    times[$name]+="$(( ($(now) - start) / 1000 )) "
  done
done
# The installers must have written the whole tree.
diff -r "$work/tree/data" "$work/out/data" >/dev/null || { echo "packed: tree differs" >&2; exit 1; }

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(echo "${times[$name]}" | median); done
echo
echo "median of $rounds rounds (ms), ratio to tar -xf:"
for name in "${names[@]}"; do
  awk -v n="$name" -v t="${med[$name]}" -v base="${med[tar]}" \
    'BEGIN { printf "  %-8s %8.1f  %.2f\n", n, t / 1000, t / base }'
done

if command -v strace >/dev/null; then
  echo
  echo "system calls of one run (strace -c -f):"
  declare -A cmds=([tar]="tar -xf $work/tree.tar" [cp]="cp -r $work/tree/data data"
                   [stored]="$work/stored /s" [packed]="$work/packed /s")
  for name in "${names[@]}"; do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    (cd "$work/out" && strace -c -f -o "$work/strace-$name.txt" ${cmds[$name]} >/dev/null 2>&1)
    awk -v n="$name" -v f="$work/strace-$name.txt" '/ total$/ { printf "  %-8s %7d  (%s)\n", n, $4, f }' \
      "$work/strace-$name.txt"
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
