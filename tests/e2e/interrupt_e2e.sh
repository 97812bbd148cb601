#!/usr/bin/env bash
# vekpack ended by a signal while it packs leaves nothing beside the archive:
# no spool (ARCHIVE.spool, .spool.ppm, .spool.enc), no partly written archive
# and no volume, and an archive that was there before stays as it was. Each
# case starts vekpack on an input large enough that its packed data has moved
# to a spool file, sends the signal once that file is there, and checks that
# vekpack ended by that signal and what is left in the folder.
# usage: interrupt_e2e.sh VEKPACK   (POSIX only)
set -euo pipefail
# Job control: background jobs keep SIGINT, which a script's jobs ignore otherwise.
set -m
vekpack=$(realpath "$1")
fail() { echo "interrupt_e2e: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vek_interrupt.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
# 24 MiB that packs slowly and well (text with long repeats and fresh numbers).
awk 'BEGIN { srand(7); for (i = 0; i < 600000; i++) printf "record %d of the list, value %d, kept %d\n", i, int(rand() * 1e6), i % 977 }' \
  >"$work/in/list.txt"
cp "$work/in/list.txt" "$work/in/list2.txt"
printf 'an earlier archive\n' >"$work/out/kept.vek"
printf 'secret\n' >"$work/pw.txt"

# check SIGNAL ARCHIVE OPTIONS [FILE]: the signal goes once ARCHIVE.spool (and
# FILE, in the output folder) are there.
check() {
  local signal=$1 archive=$2 options=$3 also=${4:-$2.spool} status
  # shellcheck disable=SC2086
  "$vekpack" -q $options "$work/out/$archive" "$work/in" >/dev/null 2>&1 &
  local pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -e "$work/out/$archive.spool" ] && [ -e "$work/out/$also" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$options: vekpack ended before the signal could be sent"
    sleep 0.05
  done
  [ -e "$work/out/$archive.spool" ] || fail "$options: no spool after 30 s"
  [ -e "$work/out/$also" ] || fail "$options: no $also after 30 s"
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$options, SIG$signal: exit status $status"
  local left
  left=$(cd "$work/out" && ls -A | grep -v '^kept\.vek$' || true)
  [ -z "$left" ] || fail "$options, SIG$signal: left behind: $left"
  [ "$(cat "$work/out/kept.vek")" = "an earlier archive" ] || fail "$options, SIG$signal: kept.vek changed"
}

check INT new.vek "-m5 -s"
check TERM kept.vek "-m3"
check INT new.vek "-m1 -v 1m" new.v00
check TERM new.vek "-m2 -hp --password-file $work/pw.txt"
echo "interrupt_e2e: ok"
