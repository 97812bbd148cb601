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
# Parameter expansions rather than dirname: a test run starts this script a
# hundred times, and every process it forks counts on a loaded machine.
server="${wine%/*}/wineserver"
[ -d "${WINEPREFIX%/*}" ] || mkdir -p "${WINEPREFIX%/*}"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.vek-ready" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    "$server" -w 2>/dev/null || true
    touch "$WINEPREFIX/.vek-ready"
  fi
  # The server and Wine's own services (services.exe, winedevice.exe, ...)
  # start here rather than with the next program, and the server stays for
  # 30 s after the last program: tests that follow one another do not start
  # them again each time. Starting the server fails at once when one runs
  # already. Neither keeps the lock (descriptor 9).
  if "$server" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
# Wine's helpers that a program starts (the desktop's explorer.exe, the
# services) inherit its output and stay while other programs use the same
# server and desktop, minutes in a test run: a caller that reads the output
# to its end, as ctest does, would wait for them long after the program
# ended. So the program writes to files, relayed as they grow, and the relay
# ends with the program.
out=$(mktemp -d "${TMPDIR:-/tmp}/vek-wine-run.XXXXXX")
trap 'rm -rf "$out"' EXIT
# The files exist before the relay starts reading them.
: >"$out/stdout"
: >"$out/stderr"
exec 3<&0
"$wine" "$@" <&3 3<&- >"$out/stdout" 2>"$out/stderr" &
pid=$!
exec 3<&-
tail -q -s 0.1 --pid="$pid" -f -c +1 "$out/stdout" &
tail -q -s 0.1 --pid="$pid" -f -c +1 "$out/stderr" >&2 &
wait "$pid"
rc=$?
wait
exit "$rc"
