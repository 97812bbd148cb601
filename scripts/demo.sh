#!/usr/bin/env bash
# The main job: builds the module and vekpack, makes a demo installer from the
# sample payload in samples/demo and runs it silently in a fresh folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
bash scripts/build.sh release veksfx vekpack >/dev/null
out=$(mktemp -d /tmp/veksfx-demo.XXXXXX)

echo "== The bare module (no archive attached):"
set +e
(cd "$out" && "$root/build/release/veksfx" /s); rc=$?
set -e
echo "exit code: $rc"

if [ -f samples/demo/script.txt ] && "$root/build/release/vekpack" --help 2>/dev/null | grep -q -- --sfx; then
  echo
  echo "== Demo installer: vekpack packs samples/demo/payload with samples/demo/script.txt"
  "$root/build/release/vekpack" a --sfx "$root/build/release/veksfx" -z samples/demo/script.txt \
      "$out/demo-installer" samples/demo/payload/*
  ls -l "$out/demo-installer"
  mkdir -p "$out/run"
  set +e
  (cd "$out/run" && "$out/demo-installer" /s); rc=$?
  set -e
  echo "exit code: $rc"
  echo "== Installed tree:"
  (cd "$out/run" && find . | sort)
fi
echo "(demo files are in $out)"
