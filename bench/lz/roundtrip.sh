#!/usr/bin/env bash
# Round trips over real trees: vekpack packs each set at every level, solid,
# into an installer with the portable module; the installer extracts it
# silently into an empty folder and the tree is compared with the original
# byte for byte. Any difference fails the run. Besides, it prints the cost of
# vekpack's own verification (packing with and without --no-verify).
#   libs, text and py as bench/lz/sets.sh makes them: shared libraries (about
#   40 MB), manual pages and documentation (about 30 MB), and Python sources and
#   compiled modules (about 40 MB), the kind of tree where solid streams once
#   went wrong
# Usage: bench/lz/roundtrip.sh [work-folder] [levels]   (default levels: "1 2 3 4 5";
# needs GNU time). Prints a Markdown table; exit status 1 when a round trip fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /tmp/lz-roundtrip.XXXXXX)}
levels=${2:-"1 2 3 4 5"}
mkdir -p "$work"
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (apt-get install time)" >&2; exit 2; }
VEK_JOBS=${VEK_JOBS:-2} bash "$root/scripts/build.sh" release vekpack veksfx >/dev/null
vekpack=$root/build/release/vekpack
module=$root/build/release/veksfx

# shellcheck source=bench/lz/sets.sh
source "$root/bench/lz/sets.sh"

# CPU seconds (user + system) and peak RSS in MB of one command.
timed() {
  /usr/bin/time -f "%U %S %M" -o "$work/time.out" "$@" >/dev/null 2>"$work/err.out" || return 1
  awk '{ printf "%.2f %.0f\n", $1 + $2, $3 / 1024 }' "$work/time.out"
}

make_sets "$work" "libs text py"
failed=0
echo "| set | level | input bytes | installer bytes | pack CPU s (verified) | pack CPU s (--no-verify) | verification cost | peak RSS MB (verified / not) | round trip |"
echo "|---|---|---|---|---|---|---|---|---|"
for set in libs text py; do
  size=$(du -sb "$work/$set" | cut -f1)
  for level in $levels; do
    installer=$work/$set-m$level.sfx
    if ! read -r plain plainRss < <(timed "$vekpack" -q --no-verify -m"$level" -s --sfx "$module" "$installer" "$work/$set"); then
      echo "| $set | -m$level | $size | | | | | | vekpack failed: $(head -c 300 "$work/err.out") |"
      failed=1; continue
    fi
    if ! read -r checked checkedRss < <(timed "$vekpack" -q -m"$level" -s --sfx "$module" "$installer" "$work/$set"); then
      echo "| $set | -m$level | $size | | | | | | verification failed: $(head -c 300 "$work/err.out") |"
      failed=1; continue
    fi
    cost=$(awk -v a="$checked" -v b="$plain" 'BEGIN { if (b <= 0) b = 0.01; printf "%+.1f %%", (a - b) / b * 100 }')
    # Extract with the module into an empty folder and compare.
    rm -rf "$work/out" && mkdir -p "$work/out"
    result=ok
    if ! (cd "$work/out" && "$installer" /s >"$work/install.log" 2>&1); then
      result="installer failed: $(tr '\n' ' ' <"$work/install.log" | head -c 300)"
    elif ! diff -r -q "$work/$set" "$work/out/$set" >"$work/diff.out" 2>&1; then
      result="differs: $(head -3 "$work/diff.out" | tr '\n' ' ')"
    fi
    [ "$result" = ok ] || failed=1
    echo "| $set | -m$level | $size | $(stat -c %s "$installer") | $checked | $plain | $cost | $checkedRss / $plainRss | $result |"
    rm -f "$installer"
  done
done
exit $failed
