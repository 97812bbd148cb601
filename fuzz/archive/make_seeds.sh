#!/usr/bin/env bash
# Remakes the seed corpus with the vekpack tool: small archives that cover
# stored and compressed entries, solid groups, Unicode names, narrow and
# UTF-16 comments, encrypted entries and headers (locked), and a module
# prefix. Each archive is kept twice, behind the fuzz target's selector byte:
# <name>-headers.bin 0x00 (headers only) and <name>-data.bin 0x03 (also the
# comment and sub-block data).
#   bash fuzz/archive/make_seeds.sh path/to/vekpack
set -euo pipefail
vekpack=$(readlink -f "$1")
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in/sub" seeds
printf 'hello\n' > "$work/in/a.txt"
printf 'Path=C:\\Setup\r\nSilent=1\r\n' > "$work/comment.txt"
for i in 1 2 3 4 5 6 7 8; do printf 'line %d of some text that repeats\n' "$i"; done > "$work/in/sub/text.txt"
printf 'caf\xc3\xa9' > "$work/in/sub/caf$(printf '\xc3\xa9').txt"
head -c 64 /dev/zero > "$work/module.bin"
cd "$work"
"$vekpack" -q -m0 -c comment.txt "$OLDPWD/seeds/stored.vek" in
"$vekpack" -q -m3 -s -cu comment.txt "$OLDPWD/seeds/solid.vek" in
"$vekpack" -q -m1 -n utf8 -t dos "$OLDPWD/seeds/utf8.vek" in
"$vekpack" -q -m0 --sfx module.bin -c comment.txt "$OLDPWD/seeds/sfx.vek" in/a.txt
echo password | "$vekpack" -q -m0 -p "$OLDPWD/seeds/encrypted.vek" in/a.txt
echo password | "$vekpack" -q -m0 -hp -c comment.txt "$OLDPWD/seeds/locked.vek" in/a.txt
cd "$OLDPWD/seeds"
for f in *.vek; do
  { printf '\x00'; cat "$f"; } > "${f%.vek}-headers.bin"
  { printf '\x03'; cat "$f"; } > "${f%.vek}-data.bin"
  rm "$f"
done
ls -l
