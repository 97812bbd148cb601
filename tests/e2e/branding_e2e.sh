#!/usr/bin/env bash
# A branded win64 installer end to end: vekpack writes an icon, version texts
# and an execution level into the module's resources; objdump and wrestool
# list them; osslsigncode signs the installer with a certificate made here
# and verifies the signature against it; the signed installer still
# extracts with /s under wine64.
# usage: branding_e2e.sh MODULE VEKPACK [RUNNER]   (RUNNER runs VEKPACK, e.g. wine-run.sh)
# Exit 77 (skipped) when a tool it needs is absent. The copyright holds
# characters outside the ANSI code page (an em dash, an accent): vekpack takes
# version texts from the wide command line, so they arrive whole.
set -euo pipefail
# The arguments below are UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8
module=$(realpath "$1")
vekpack=$(realpath "$2")
runner=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "branding_e2e: $*" >&2; exit 1; }
for tool in osslsigncode openssl wrestool x86_64-w64-mingw32-objdump python3; do
  command -v "$tool" >/dev/null || { echo "branding_e2e: $tool missing (scripts/setup.sh); skipped"; exit 77; }
done
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || { echo "branding_e2e: wine64 missing; skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vek_branding.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p payload/docs run
printf 'hello\n' >payload/greeting.txt
printf 'line one\r\nline two\r\n' >payload/docs/readme.txt
# A two-image icon (16 and 32 px bitmaps), told apart from the module's five.
python3 - <<'EOF'
import struct
def bmp_image(size, rgb):
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes(rgb + (255,)) * (size * size)
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + pixels + mask
images = [bmp_image(16, (0, 0, 255)), bmp_image(32, (0, 128, 0))]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip((16, 32), images):
    out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("brand.ico", "wb").write(out + b"".join(images))
EOF

run_vekpack() { if [ -n "$runner" ]; then "$runner" "$vekpack" "$@"; else "$vekpack" "$@"; fi; }
run_vekpack -q --sfx "$module" --icon brand.ico --manifest-level requireAdministrator \
  --version-info ProductName="Acme Tools" --version-info CompanyName="Acme Ltd" \
  --version-info FileVersion=2.3.4.5 --version-info productversion=7.0 \
  --version-info LegalCopyright="© 2026 Acme — Café" setup.exe payload/ || fail "vekpack failed"

# Resources as the tools of the system read them.
x86_64-w64-mingw32-objdump -p setup.exe >objdump.txt || fail "objdump cannot read the installer"
grep -q "Resource Directory \[.rsrc\]" objdump.txt || fail "objdump finds no resource directory"
list=$(wrestool -l setup.exe) || fail "wrestool cannot list the resources"
echo "$list"
[ "$(grep -c -- '--type=3 ' <<<"$list")" = 2 ] || fail "the installer does not carry the two icon images"
wrestool -x --raw --type=14 --name=100 setup.exe | python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
_, kind, count = struct.unpack_from("<HHH", d)
entries = [struct.unpack_from("<BBBBHHIH", d, 6 + 14 * i) for i in range(count)]
if kind != 1 or [(e[0], e[5], e[7]) for e in entries] != [(16, 32, 1), (32, 32, 2)]:
    sys.exit("branding_e2e: icon group 100 is %r" % entries)
' || exit 1
# The icon images are the file's, byte for byte.
python3 - "$(wrestool -x --raw --type=3 --name=2 setup.exe | od -An -v -tx1 | tr -d ' \n')" <<'EOF' || exit 1
import struct, sys
ico = open("brand.ico", "rb").read()
size, offset = struct.unpack_from("<II", ico, 6 + 16 + 8)
if ico[offset:offset + size].hex() != sys.argv[1]:
    sys.exit("branding_e2e: icon 2 differs from the file's second image")
EOF
wrestool -x --raw --type=24 --name=1 setup.exe | grep -q 'level="requireAdministrator"' ||
  fail "the manifest does not ask for requireAdministrator"
wrestool -x --raw --type=16 --name=1 setup.exe | python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
text = d.decode("utf-16-le", "replace")
for key, value in (("ProductName", "Acme Tools"), ("CompanyName", "Acme Ltd"), ("FileVersion", "2.3.4.5"),
                   ("ProductVersion", "7.0"), ("LegalCopyright", "© 2026 Acme — Café"), ("InternalName", "veksfx")):
    at = text.find(key + "\0")
    if at < 0 or text[at + len(key):].lstrip("\0").split("\0")[0] != value:
        sys.exit("branding_e2e: version text %s is not %s" % (key, value))
fixed = d.find(struct.pack("<I", 0xFEEF04BD))
fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<IIII", d, fixed + 8)
if (fv_ms, fv_ls) != (0x20003, 0x40005) or (pv_ms, pv_ls) != (0x10000, 0):
    sys.exit("branding_e2e: numeric versions %x.%x %x.%x" % (fv_ms, fv_ls, pv_ms, pv_ls))
' || exit 1

# The checksum covers the whole installer, as Windows computes it (an odd last
# byte counts as a word of its own, which osslsigncode leaves out).
python3 - <<'EOF' || exit 1
import struct, sys
b = open("setup.exe", "rb").read()
at = struct.unpack_from("<I", b, 0x3C)[0] + 24 + 64
total = 0
for i in range(0, len(b), 2):
    total += 0 if at <= i < at + 4 else b[i] | (b[i + 1] << 8 if i + 1 < len(b) else 0)
    total = (total & 0xFFFF) + (total >> 16)
if struct.unpack_from("<I", b, at)[0] != total + len(b):
    sys.exit("branding_e2e: the installer's checksum does not cover the whole file")
EOF

# Signed with a certificate of our own, verified against it as the CA.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Morvane test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout key.pem -out cert.pem 2>/dev/null || fail "openssl cannot make a certificate"
osslsigncode sign -certs cert.pem -key key.pem -n "Acme Tools" -in setup.exe -out signed.exe >sign.txt 2>&1 ||
  fail "osslsigncode sign failed: $(cat sign.txt)"
osslsigncode verify -CAfile cert.pem -in signed.exe >verify.txt 2>&1 || fail "osslsigncode verify failed: $(cat verify.txt)"
grep -q "Signature verification: ok" verify.txt && ! grep -qi "invalid PE checksum" verify.txt ||
  fail "the signature does not verify: $(cat verify.txt)"

# The signed installer extracts.
cd run
"$here/../../scripts/wine-run.sh" ../signed.exe /s >../log.txt 2>&1 || fail "the signed installer failed: $(cat ../log.txt)"
cmp -s greeting.txt ../payload/greeting.txt || fail "greeting.txt not extracted intact"
cmp -s docs/readme.txt ../payload/docs/readme.txt || fail "docs/readme.txt not extracted intact"
echo "branding_e2e: ok"
