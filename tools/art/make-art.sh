#!/usr/bin/env bash
# Draws the module's icon (src/resources/veksfx.ico) and the start window's
# picture (src/resources/veksfx.bmp). Both are committed; run this again only
# to change them. Needs imagemagick, icoutils and zopfli (scripts/setup.sh).
#
# The icon: a blue rounded square with a white arrow dropping into a tray,
# "unpack here". 16-48 px are 16-colour BMP images (small, and every system
# reads them); 256 px is a palette PNG, as the shell expects at that size.
# The picture: a vertical blue gradient with the emblem at its top, stored as
# an 8-bit RLE bitmap, which keeps a gradient of whole rows to a few bytes
# a row.
set -euo pipefail
cd "$(dirname "$0")/../.."
magick=/usr/bin/convert  # not a stand-in earlier on the PATH
out=src/resources
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

emblem() {  # size file
  local s=$1
  "$magick" -size 256x256 xc:none \
    -fill '#1d5fa8' -draw 'roundrectangle 8,8 247,247 44,44' \
    -fill '#2f7fd3' -draw 'roundrectangle 8,8 247,200 44,44' \
    -fill white -draw 'polygon 104,40 152,40 152,112 188,112 128,172 68,112 104,112' \
    -fill white -draw 'polygon 48,150 72,150 72,196 184,196 184,150 208,150 208,220 48,220' \
    -resize "${s}x${s}" "$2"
}

# The bitmap writer stores a full 256-entry palette (1 KiB) whatever the
# colour count; the picture uses a few dozen, so the palette is cut to the
# highest index the pixels use.
trim_palette() {  # file
  python3 - "$1" <<'PY'
import struct, sys
path = sys.argv[1]
d = bytearray(open(path, "rb").read())
off = struct.unpack_from("<I", d, 10)[0]
pix = d[off:]
used, i = 0, 0
while i < len(pix):  # RLE8 runs, escapes and absolute runs
    a, b = pix[i], pix[i + 1]
    i += 2
    if a:
        used = max(used, b + 1)
    elif b == 2:
        i += 2
    elif b > 2:
        used = max([used] + [v + 1 for v in pix[i:i + b]])
        i += b + (b & 1)
colours = struct.unpack_from("<I", d, 46)[0] or 256
if used < colours:
    new_off = 54 + 4 * used
    out = d[:new_off] + pix
    struct.pack_into("<I", out, 2, len(out))
    struct.pack_into("<I", out, 10, new_off)
    struct.pack_into("<II", out, 46, used, used)
    open(path, "wb").write(out)
PY
}

for s in 16 24 32 48; do
  emblem "$s" "$tmp/full$s.png"
  # A palette image with 1-bit transparency for the BMP entries.
  "$magick" "$tmp/full$s.png" -channel A -threshold 50% +channel -colors 15 "PNG8:$tmp/i$s.png"
done
emblem 256 "$tmp/full256.png"
"$magick" "$tmp/full256.png" +dither -colors 8 -strip "PNG8:$tmp/i256.png"
# The PNG is stored as it is: no metadata (which also dated each run), the
# least bit depth for its colours and the most thorough deflate.
zopflipng -y -m "$tmp/i256.png" "$tmp/i256.png" >/dev/null
icotool -c -o "$out/veksfx.ico" -b 4 "$tmp/i16.png" "$tmp/i24.png" "$tmp/i32.png" "$tmp/i48.png" \
  -r "$tmp/i256.png"

# 61 x 186 dialog units at 96 DPI with the shell font: about 92 x 302 pixels.
emblem 64 "$tmp/e64.png"
"$magick" -size 92x302 gradient:'#2f7fd3'-'#0f3560' "$tmp/bg.png"
"$magick" "$tmp/bg.png" "$tmp/e64.png" -geometry +14+18 -composite +dither -colors 32 -type Palette \
  -compress RLE "BMP3:$out/veksfx.bmp"
trim_palette "$out/veksfx.bmp"
ls -l "$out/veksfx.ico" "$out/veksfx.bmp"
