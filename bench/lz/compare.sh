#!/usr/bin/env bash
# vekpack beside the packers and the installer system people use, in one run,
# on three sets made from this machine's files (bench/lz/sets.sh): libs
# (shared libraries), text (manual pages and documentation) and tree (5,000
# files of /usr/share and /usr/lib, an installer payload).
#
# Table 1, archives: vekpack at every level, solid (-m<L> -s), against gzip -9,
# bzip2 -9, xz -6, xz -9e, zstd -19 and zstd -19 --long=22 on a tar of the same
# files (one thread each). Size, packing CPU time and speed, and decoding CPU
# time and speed (vekpack t: the module's reader and decoder, CRCs checked,
# nothing written; the others -dc to /dev/null), with decoding's peak memory.
#
# Table 2, installers: an NSIS installer (SetCompressor /SOLID lzma, the same
# files) against vekpack -m5 -s with the 32-bit Windows module (size only:
# both are Windows programs), and the time a -m5 installer (the portable
# module, /s into an empty folder) takes to install against xz -d of the same
# files (to /dev/null, and tar -xJf into a folder).
#
# Times are CPU seconds (user + system), since the machine may be shared;
# decoding and installing are run VEK_RUNS times (default 3) and the mean
# counts. Speeds are MB (2^20 bytes) of input per CPU second. The tables are
# printed at the end and kept in <work-folder>/compare.md after each set.
#
# Usage: bench/lz/compare.sh [work-folder] [sets]   (default sets: "libs text tree";
#   VEK_LEVELS overrides "1 2 3 4 5"). Needs gzip, bzip2, xz-utils, zstd, nsis and
# GNU time; the win32 module comes from build/win32 (scripts/build.sh win32 veksfx),
# without it the installer sizes use the portable module's size class instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /tmp/lz-compare.XXXXXX)}
sets=${2:-"libs text tree"}
levels=${VEK_LEVELS:-"1 2 3 4 5"}
runs=${VEK_RUNS:-3}
mkdir -p "$work"
for tool in gzip bzip2 xz zstd makensis tar /usr/bin/time; do
  command -v "$tool" >/dev/null ||
    { echo "missing $tool (apt-get install gzip bzip2 xz-utils zstd nsis tar time)" >&2; exit 2; }
done
VEK_JOBS=${VEK_JOBS:-2} bash "$root/scripts/build.sh" release vekpack veksfx >/dev/null
vekpack=$root/build/release/vekpack
module=$root/build/release/veksfx
win32=""
if [ -f "$root/build/win32/veksfx.exe" ]; then
  win32=$work/veksfx-win32.exe
  cp "$root/build/win32/veksfx.exe" "$win32"
  i686-w64-mingw32-strip "$win32" 2>/dev/null || strip "$win32" 2>/dev/null || true
fi
# shellcheck source=bench/lz/sets.sh
source "$root/bench/lz/sets.sh"
make_sets "$work" "$sets"

# CPU seconds and peak RSS (KB) of one run; output to $out (default /dev/null).
once() {
  /usr/bin/time -f "%U %S %M" -o "$work/time.out" "$@" >"${out:-/dev/null}" 2>"$work/err.out" || {
    echo "failed: $* ($(head -c 300 "$work/err.out"))" >&2
    return 1
  }
  awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time.out"
}
# Mean CPU seconds and largest peak RSS (KB) of $runs runs.
mean() {
  local total=0 rss=0 t m
  for ((i = 0; i < runs; i++)); do
    read -r t m < <(once "$@")
    total=$(awk -v a="$total" -v b="$t" 'BEGIN { print a + b }')
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$(awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.3f", t / n }') $rss"
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { if (s <= 0) s = 0.001; printf "%.1f", b / 1048576 / s }'; }
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f %%", (a - b) / b * 100 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2fx", a / b }'; }
group() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

# An NSIS installer of folder $1 (stored under its name, as vekpack does) into $2.
nsis() {
  local dir=$1 outFile=$2
  cat >"$work/bench.nsi" <<EOF
Unicode true
SetCompressor /SOLID lzma
Name "bench"
OutFile "$outFile"
InstallDir "\$TEMP\\bench"
RequestExecutionLevel user
Section
  SetOutPath "\$INSTDIR"
  File /r "$dir"
SectionEnd
EOF
  once makensis -V1 "$work/bench.nsi"
}

archives="| set | packer | bytes | vs xz -6 | pack CPU s | pack MB/s | pack time vs xz -6 | unpack CPU s | unpack MB/s | unpack peak RSS |
|---|---|---|---|---|---|---|---|---|---|"
installers="| set | NSIS /SOLID lzma | vekpack -m5 -s, win32 module | vs NSIS | archive headers | -m5 install CPU s | xz -d CPU s | install vs xz -d | tar -xJf CPU s | install peak RSS |
|---|---|---|---|---|---|---|---|---|---|"
for set in $sets; do
  size=$(find "$work/$set" -type f -printf '%s\n' | awk '{ t += $1 } END { print t }')
  files=$(find "$work/$set" -type f | wc -l)
  tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf "$work/$set.tar" -C "$work" "$set"
  label="$set ($files files, $(group "$size") bytes)"
  declare -A bytes=() packCpu=() unpackCpu=() unpackRss=()
  order=()
  for peer in "gzip -9:gz" "bzip2 -9:bz2" "xz -6 -T1:xz6" "xz -9e -T1:xz9" "zstd -19 -T1:zst" \
              "zstd -19 --long=22 -T1:zstl"; do
    cmd=${peer%%:*}; ext=${peer##*:}; name=${cmd% -T1}; tool=${cmd%% *}
    read -r t _ < <(out="$work/$set.tar.$ext" once $cmd -c "$work/$set.tar")
    bytes[$name]=$(stat -c %s "$work/$set.tar.$ext"); packCpu[$name]=$t
    decodeOptions=""
    [ "$ext" = zstl ] && decodeOptions=--long=22
    read -r t m < <(mean "$tool" -dc $decodeOptions "$work/$set.tar.$ext")
    unpackCpu[$name]=$t; unpackRss[$name]=$m
    order+=("$name")
  done
  for level in $levels; do
    name="vekpack -m$level -s"
    rm -f "$work/$set-m$level.vek"
    read -r t _ < <(cd "$work" && once "$vekpack" -q -m"$level" -s "$set-m$level.vek" "$set")
    bytes[$name]=$(stat -c %s "$work/$set-m$level.vek"); packCpu[$name]=$t
    read -r t m < <(mean "$vekpack" t "$work/$set-m$level.vek")
    unpackCpu[$name]=$t; unpackRss[$name]=$m
    order+=("$name")
  done
  xz6=${bytes["xz -6"]}; xz6Cpu=${packCpu["xz -6"]}
  for name in "${order[@]}"; do
    archives+="
| $label | $name | $(group "${bytes[$name]}") | $(pct "${bytes[$name]}" "$xz6") | ${packCpu[$name]} | $(mbps "$size" "${packCpu[$name]}") | $(ratio "${packCpu[$name]}" "$xz6Cpu") | ${unpackCpu[$name]} | $(mbps "$size" "${unpackCpu[$name]}") | $(awk -v k="${unpackRss[$name]}" 'BEGIN { printf "%.1f MB", k / 1024 }') |"
  done

  # Installers. The archive headers: what the installer holds beyond the module
  # and the packed data of its entries (names, sizes, times, CRCs, uncompressed).
  nsis "$work/$set" "$work/$set-nsis.exe" >/dev/null
  nsisBytes=$(stat -c %s "$work/$set-nsis.exe")
  rm -f "$work/$set-m5.sfx" "$work/$set-m5-win32.exe"
  (cd "$work" && once "$vekpack" -q -m5 -s --sfx "$module" "$set-m5.sfx" "$set") >/dev/null
  packedSum=$("$vekpack" l "$work/$set-m5.sfx" | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ { t += $2 } END { print t + 0 }')
  moduleBytes=$(stat -c %s "$module")
  if [ -n "$win32" ]; then
    (cd "$work" && once "$vekpack" -q -m5 -s --sfx "$win32" "$set-m5-win32.exe" "$set") >/dev/null
    ours=$(stat -c %s "$work/$set-m5-win32.exe")
    oursNote=$(group "$ours")
    headers=$((ours - $(stat -c %s "$win32") - packedSum))
  else
    ours=$(($(stat -c %s "$work/$set-m5.sfx") - moduleBytes))
    oursNote="$(group "$ours") + module (win32 not built)"
    headers=$((ours - packedSum))
  fi
  read -r xzd _ < <(mean xz -dc "$work/$set.tar.xz6")
  # Installs into an empty folder each time; the mean of $runs.
  total=0 rss=0
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/install" && mkdir -p "$work/install"
    read -r t m < <(cd "$work/install" && once "$work/$set-m5.sfx" /s)
    total=$(awk -v a="$total" -v b="$t" 'BEGIN { print a + b }')
    [ "$m" -gt "$rss" ] && rss=$m
  done
  diff -r -q "$work/$set" "$work/install/$set" >/dev/null || { echo "install of $set differs" >&2; exit 1; }
  install=$(awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.3f", t / n }')
  total=0
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/install" && mkdir -p "$work/install"
    read -r t _ < <(once tar -xJf "$work/$set.tar.xz6" -C "$work/install")
    total=$(awk -v a="$total" -v b="$t" 'BEGIN { print a + b }')
  done
  tarx=$(awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.3f", t / n }')
  rm -rf "$work/install"
  installers+="
| $label | $(group "$nsisBytes") | $oursNote | $(pct "$ours" "$nsisBytes") | $(group "$headers") | $install | $xzd | $(ratio "$install" "$xzd") | $tarx | $(awk -v k="$rss" 'BEGIN { printf "%.1f MB", k / 1024 }') |"
  unset bytes packCpu unpackCpu unpackRss
  # The tables so far, for a run that stops before its end.
  printf '%s\n\n%s\n' "$archives" "$installers" >"$work/compare.md"
done
cat "$work/compare.md"
