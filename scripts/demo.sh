#!/usr/bin/env bash
# The main job: builds the module and vekpack, makes a demo installer from the
# sample payload in samples/demo and runs it silently in a fresh folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
bash scripts/build.sh release veksfx vekpack >/dev/null
strip -o build/release/veksfx-stripped build/release/veksfx
out=$(mktemp -d /tmp/veksfx-demo.XXXXXX)

echo "== The bare module (no archive attached):"
set +e
(cd "$out" && "$root/build/release/veksfx-stripped" /s); rc=$?
set -e
echo "exit code: $rc"

if [ -f samples/demo/script.txt ] && "$root/build/release/vekpack" --help 2>/dev/null | grep -q -- --sfx; then
  echo
  echo "== Demo installer: vekpack packs samples/demo/payload with samples/demo/script.txt"
  "$root/build/release/vekpack" -q --sfx "$root/build/release/veksfx-stripped" -c samples/demo/script.txt \
      "$out/demo-installer" samples/demo/payload/*
  chmod +x "$out/demo-installer"
  ls -l "$out/demo-installer"
  # The script installs into %VEKSFX_DEMO_DEST%.
  export VEKSFX_DEMO_DEST="$out/installed"
  set +e
  (cd "$out" && "$out/demo-installer" /s); rc=$?
  set -e
  echo "exit code: $rc"
  echo "== Installed tree:"
  sleep 0.5  # the setup program is not waited for
  (cd "$out/installed" && find . | sort)
fi
echo "(demo files are in $out)"
