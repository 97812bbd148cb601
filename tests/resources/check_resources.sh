#!/usr/bin/env bash
# Lists the resources of a built Windows module (wrestool, icoutils) and
# checks what the system and the shell read from them: the manifest (common
# controls 6, per-monitor DPI awareness, asInvoker, the ANSI code page left
# alone), the icon group 100 with its five sizes, the picture 101, the
# version information with the product's name, and the string table; and
# that the module imports only libraries that cannot be planted beside it.
set -euo pipefail
module=$1
fail() { echo "check_resources: $*" >&2; exit 1; }
command -v wrestool >/dev/null || fail "wrestool missing (icoutils, scripts/setup.sh)"
list=$(wrestool -l "$module") || fail "cannot list the resources of $module"
echo "$list"
has() { grep -q -- "$1" <<<"$list" || fail "no $2 resource"; }
has "--type=24 --name=1 " "manifest"
has "--type=14 --name=100 " "icon group 100"
has "--type=2 --name=101 " "bitmap 101"
has "--type=16 --name=1 " "version"
has "--type=6 " "string table"

manifest=$(wrestool -x --raw --type=24 --name=1 "$module")
for want in 'name="Microsoft.Windows.Common-Controls"' 'version="6.0.0.0"' 'PerMonitorV2' \
            'level="asInvoker"' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'; do
  grep -qF "$want" <<<"$manifest" || fail "the manifest lacks $want"
done
! grep -q activeCodePage <<<"$manifest" || fail "the manifest changes the ANSI code page"

wrestool -x --raw --type=14 --name=100 "$module" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
reserved, kind, count = struct.unpack_from("<HHH", data)
sizes = sorted((data[6 + 14 * i] or 256) for i in range(count))
if kind != 1 or sizes != [16, 24, 32, 48, 256]:
    sys.exit("check_resources: icon group 100 has sizes %s" % sizes)
'
wrestool -x --raw --type=16 --name=1 "$module" | python3 -c '
import sys
text = sys.stdin.buffer.read().decode("utf-16-le", "replace")
for key, value in (("ProductName", "Morvane SFX"), ("FileDescription", ""), ("FileVersion", "")):
    at = text.find(key)
    if at < 0 or value not in text[at:at + 80]:
        sys.exit("check_resources: version information lacks %s %s" % (key, value))
'
# Libraries the loader brings in before the module can narrow the library
# search must be ones Windows never looks for beside the program (its known
# libraries); anything else is loaded later from the system folder only.
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v i686-w64-mingw32-objdump) || fail "no objdump"
imports=$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
for name in $imports; do
  case "$name" in
    kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|msvcrt.dll|\
    comdlg32.dll|shlwapi.dll|ntdll.dll) ;;
    *) fail "the module imports $name, which Windows would look for beside the installer first" ;;
  esac
done
echo "check_resources: ok"
