#!/usr/bin/env bash
# Runs a win64 program under wine64 with a private prefix (made once per test run).
set -u
export WINEPREFIX="${VEK_WINEPREFIX:-${TMPDIR:-/tmp}/vek-wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
if [ ! -d "$WINEPREFIX" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
  wineserver_bin=$(dirname "$wine")/wineserver; [ -x "$wineserver_bin" ] || wineserver_bin=wineserver
  "$wineserver_bin" -w 2>/dev/null || true
fi
exec "$wine" "$@"
