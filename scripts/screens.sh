#!/usr/bin/env bash
# Builds sample installers from the win64 module and vekpack, runs each under
# wine64 on a virtual X display, and saves a picture of every window to
# docs/screens/*.png (8-bit palette PNGs):
#   start     the start window with a short HTML intro
#   intro     an HTML intro: headings, bold and italic, lists, a link, entities
#   license   the licence dialog
#   password  the password prompt, over the start window mid-extraction
#   replace   the replace prompt for a file already at the destination
#   progress  the start window mid-extraction: log and progress bar
#   completed the start window after a finished installation: the log names
#             the destination and Install has become Close
#   error     damaged data: the log with its CRC error and the message box
#   rtl       a Hebrew translation laid out right to left (path stays LTR)
#   branded   an installer built with --icon and --version-info: its icon
#             in the caption
#   dpi144    the start window at 144 DPI
# Wine draws the window frames itself (no window manager runs on the virtual
# display), so each picture shows the caption with the window's icon.
#   bash scripts/screens.sh            all of them
#   bash scripts/screens.sh start rtl  only these
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
VEK_JOBS=${VEK_JOBS:-2} bash scripts/build.sh win64 veksfx vekpack >/dev/null
magick=/usr/bin/convert
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
work=$(mktemp -d /tmp/vek-screens.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
out=$root/docs/screens
mkdir -p "$out"

display=:$((50 + RANDOM % 200))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
cleanup() {
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
"$wine" wineboot -i >/dev/null 2>&1 || true
"$(dirname "$wine")/wineserver" -w || true
# Wine's own frames, with the caption buttons' font from fonts-wine (Wine
# looks for it in the prefix). Wine's Tahoma stays out: its bold face goes
# missing above the smallest size, and headings would show plain.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
"$(dirname "$wine")/wineserver" -w || true

cp build/win64/veksfx.exe build/win64/vekpack.exe "$work/"
cd "$work"
mkdir -p payload/docs
printf 'Readme of the sample product.\r\n' >payload/readme.txt
for i in $(seq 1 40); do head -c 20000 /dev/urandom | base64 >"payload/docs/part$i.txt"; done

pack() {  # installer-name script-file [vekpack options...]
  local name=$1 script=$2
  shift 2
  "$wine" vekpack.exe -q --sfx veksfx.exe -c "$script" "$@" "$name" payload >/dev/null
}

# Waits for a top-level window whose title matches, then for it to settle.
wait_window() {
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || { echo "screens: no window '$1'" >&2; return 1; }
  sleep 1
  echo "$id"
}

# Saves the window as docs/screens/NAME.png, reduced to a palette. The
# picture is read from the window itself: read from the screen, a prompt
# opened during the extraction came out black.
shoot() {  # name window-id
  grab "$2" "$work/shot.png"
  "$magick" "$work/shot.png" +dither -colors 128 "PNG8:$out/$1.png"
  echo "screens: $1.png"
}

grab() {  # window-id file
  # A click on the caption makes the window the active one, as a user
  # would see it.
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 8)) click 1
  sleep 1
  xwd -silent -id "$1" >"$work/window.xwd"
  "$magick" "xwd:$work/window.xwd" "$2"
}

run() {  # installer [args...] (in the background)
  "$wine" "$@" >/dev/null 2>&1 &
}

finish() {
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  sleep 1
}

cat >plain.txt <<'S'
Title=Sample Product 2.1
Path=C:\Sample Product
Text
{
<h3>Sample Product 2.1</h3>
<p>This installer puts <b>Sample Product</b> on your computer.</p>
<ul><li>Press <b>Install</b> to start.</li><li>Use <b>Browse</b> to pick another folder.</li></ul>
}
S
args=("$@")
selected() { ((${#args[@]} == 0)) && return 0; [[ " ${args[*]} " == *" $1 "* ]]; }

if selected start; then
  pack start.exe plain.txt
  run start.exe
  shoot start "$(wait_window "Sample Product")"
  finish
fi

if selected progress; then
  # A file already at the destination stops the extraction midway at the
  # replace prompt; moved aside, it leaves the window with its log and bar.
  { grep -v '^Path=' plain.txt; printf 'Path=C:\\progress\n'; } >progress-script.txt
  pack progress.exe progress-script.txt
  mkdir -p "$WINEPREFIX/drive_c/progress/payload/docs"
  printf 'old\r\n' >"$WINEPREFIX/drive_c/progress/payload/docs/part5.txt"
  run progress.exe
  w=$(wait_window "Sample Product")
  xdotool key --window "$w" Return
  # The prompt goes aside: read from the window, the part it covers is black.
  xdotool windowmove "$(wait_window "Confirm file replace")" 1000 740
  sleep 1
  shoot progress "$w"
  finish
fi

if selected completed; then
  { grep -v '^Path=' plain.txt; printf 'Path=C:\\completed\n'; } >completed-script.txt
  pack completed.exe completed-script.txt
  run completed.exe
  w=$(wait_window "Sample Product")
  xdotool key --window "$w" Return
  for _ in $(seq 1 100); do
    [ -f "$WINEPREFIX/drive_c/completed/payload/docs/part9.txt" ] && break
    sleep 0.2
  done
  sleep 2
  shoot completed "$w"
  finish
fi

if selected license; then
  { cat plain.txt; printf 'License=Licence agreement\n{\n<h3>Licence agreement</h3>\n<p>You may install and use this <b>sample</b> on any number of computers.</p>\n<p>It comes with no warranty &mdash; use it at your own risk.</p>\n}\n'; } >license.txt
  pack license.exe license.txt
  run license.exe
  shoot license "$(wait_window "Licence agreement")"
  finish
fi

if selected password; then
  printf 'secret\n' >password.txt
  pack password.exe plain.txt -p --password-file password.txt
  run password.exe
  w=$(wait_window "Sample Product")
  xdotool key --window "$w" Return
  shoot password "$(wait_window "Enter password")"
  finish
fi

if selected replace; then
  { grep -v '^Path=' plain.txt; printf 'Path=C:\\replace\n'; } >replace-script.txt
  pack replace.exe replace-script.txt
  mkdir -p "$WINEPREFIX/drive_c/replace/payload"
  printf 'an older readme\r\n' >"$WINEPREFIX/drive_c/replace/payload/readme.txt"
  touch -d '2024-05-01 10:30' "$WINEPREFIX/drive_c/replace/payload/readme.txt"
  run replace.exe
  w=$(wait_window "Sample Product")
  xdotool key --window "$w" Return
  shoot replace "$(wait_window "Confirm file replace")"
  finish
fi

if selected error; then
  pack error.exe plain.txt
  # Damage packed data in the middle of the archive: CRC errors on extraction.
  size=$(stat -c %s error.exe)
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' |
    dd of=error.exe bs=1 seek=$((size - 200000)) conv=notrunc status=none
  run error.exe
  w=$(wait_window "Sample Product")
  xdotool key --window "$w" Return
  # The message box in front of the window with its log: each is read
  # from its window and the box laid over the lower right of the window.
  box=$(wait_window "^Error$")
  xdotool windowmove "$box" 1000 740
  sleep 1
  grab "$w" "$work/main.png"
  xdotool windowmove "$box" 400 400
  sleep 1
  grab "$box" "$work/box.png"
  "$magick" "$work/main.png" "$work/box.png" -gravity southeast -geometry +12+40 -composite \
    +dither -colors 128 "PNG8:$out/error.png"
  echo "screens: error.png"
  finish
fi

if selected rtl; then
  "$wine" vekpack.exe --translation-template template.txt
  # A Hebrew translation of the start window and the messages it shows.
  python3 - <<'PY'
import re
# newline='' keeps the template's CRLF line ends for the split below.
lines = open('template.txt', encoding='utf-8', newline='').read().split('\r\n')
he = {
    'Morvane self-extracting archive': 'ארכיון פורק עצמי',
    '&Destination folder': '&תיקיית יעד',
    'Bro&wse...': '&עיון...',
    'Installation progress': 'התקדמות ההתקנה',
    'Install': 'התקנה',
    'Cancel': 'ביטול',
    'LTR': 'RTL',
}
out = []
for line in lines:
    m = re.match(r'^([0-9a-f]{8})="(.*)"$', line)
    if m and m.group(2) in he:
        line = '%s="%s"' % (m.group(1), he[m.group(2)])
    out.append(line)
open('hebrew.txt', 'w', encoding='utf-8', newline='').write('\r\n'.join(out))
PY
  # The script is read in the system's ANSI code page; the intro says that
  # it is UTF-8, as a page's head would.
  { grep -v '^Text' plain.txt | sed '/^{/,/^}/d'; printf 'Text\n{\n<meta charset="utf-8">\n<p dir="rtl">התוכנה תותקן בתיקייה שלמטה. לחצו <b>התקנה</b> כדי להתחיל.</p>\n}\n'; } >rtl-script.txt
  pack rtl.exe rtl-script.txt --translation hebrew.txt
  run rtl.exe
  shoot rtl "$(wait_window "Sample Product")"
  finish
fi

if selected intro; then
  cat >intro.txt <<'S'
Title=Sample Product 2.1
Path=C:\Sample Product
Text
{
<h2>Welcome to Sample Product 2.1</h2>
<p>This installer puts <b>Sample Product</b> on your computer &mdash; about <i>12&nbsp;MB</i>.
Read the <a href="https://example.com/notes">release notes</a> before you start.</p>
<h3>What is new</h3>
<ul><li>Faster start &amp; smaller files</li><li>Prices shown in &euro; and &#163;</li>
<li>Caf&eacute; mode for <u>quiet</u> places</li></ul>
<ol><li>Press <b>Install</b>.</li><li>Wait for the bar to fill.</li></ol>
<p><font color="#808080">&copy; 2026 Sample Makers &lt;support@example.com&gt;</font></p>
}
S
  pack intro.exe intro.txt
  run intro.exe
  shoot intro "$(wait_window "Sample Product")"
  finish
fi

if selected branded; then
  # An icon of the author's own (every size Windows asks for) and version
  # texts: vekpack puts both into the installer's resources.
  "$magick" -size 256x256 xc:none -fill '#c2410c' -draw 'roundrectangle 8,8,248,248,56,56' \
    -fill white -draw 'polygon 52,196 100,60 128,140 156,60 204,196 172,196 156,140 128,210 100,140 84,196' \
    -define icon:auto-resize=256,48,32,24,16 brand.ico
  { grep -v '^Title=' plain.txt; printf 'Title=Northwind Tools 3.4 Setup\n'; } >brand.txt
  pack branded.exe brand.txt --icon brand.ico --version-info ProductName="Northwind Tools" \
    --version-info CompanyName="Northwind Makers" --version-info FileVersion=3.4.0.1
  run branded.exe
  shoot branded "$(wait_window "Northwind Tools")"
  finish
fi

if selected dpi144; then
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  "$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  "$(dirname "$wine")/wineserver" -w || true
  pack dpi.exe plain.txt
  run dpi.exe
  shoot dpi144 "$(wait_window "Sample Product")"
  finish
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
fi
ls -l "$out"
