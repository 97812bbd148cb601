#!/usr/bin/env bash
# Runs a win64 program under wine64 with a private prefix, made once per test run.
set -u
export WINEPREFIX="${VEK_WINEPREFIX:-${TMPDIR:-/tmp}/vek-wineprefix}"
export WINEDEBUG=-all
# VEK_WINEDLLOVERRIDES adds load orders of a test's own (see library_planting). winedbg is
# disabled so that a crashing test ends at once instead of waiting on the debugger until ctest's
# timeout.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=d${VEK_WINEDLLOVERRIDES:+;$VEK_WINEDLLOVERRIDES}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.vek-ready" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    touch "$WINEPREFIX/.vek-ready"
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
