// Character sets on POSIX: Windows-1252 stands for the ANSI code page and
// 437 for the OEM code page, both single-byte, so the lead-byte table is
// empty. Conversions between them go through Unicode; a character a code
// page lacks becomes a similar-looking one where there is one, else '?'.
// File names reach the file system as UTF-8.
#include <cstring>

#include "os/os.h"
#include "os/posix_support.h"
#include "platform/utf8.h"

namespace os {
namespace posix {

namespace {

// Windows-1252 0x80-0x9F; the five unassigned bytes map to the C1 controls
// of the same value, as the Windows conversion does.
const uint16 kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 437, 0x80-0xFF.
const uint16 kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Latin-1 letters 0xC0-0xFF without their accents.
const char kPlainLatin[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";

struct Similar {
  uint16 u;
  char c;
};
// Characters of one code page that the other lacks, by a look-alike.
const Similar kSimilar[] = {
    {0x0160, 'S'}, {0x0161, 's'}, {0x017D, 'Z'}, {0x017E, 'z'},  {0x0152, 'O'},  {0x0153, 'o'},  {0x0178, 'Y'},
    {0x0192, 'f'}, {0x201A, ','}, {0x201E, '"'}, {0x2026, '.'},  {0x2018, '\''}, {0x2019, '\''}, {0x201C, '"'},
    {0x201D, '"'}, {0x2013, '-'}, {0x2014, '-'}, {0x2039, '<'},  {0x203A, '>'},  {0x02C6, '^'},  {0x02DC, '~'},
    {0x2022, '.'}, {0x00A6, '|'}, {0x00A8, '"'}, {0x00B4, '\''}, {0x00B8, ','},  {0x00AD, '-'},  {0x00A9, 'c'},
    {0x00AE, 'R'}, {0x00B9, '1'}, {0x00B3, '3'}, {0x03B1, 'a'},  {0x0393, 'G'},  {0x03C0, 'p'},  {0x03A3, 'S'},
    {0x03C3, 's'}, {0x03C4, 't'}, {0x03A6, 'F'}, {0x0398, 'T'},  {0x03A9, 'O'},  {0x03B4, 'd'},  {0x221E, '8'},
    {0x03C6, 'f'}, {0x03B5, 'e'}, {0x2229, 'n'}, {0x2261, '='},  {0x2265, '='},  {0x2264, '='},  {0x2248, '~'},
    {0x2219, '.'}, {0x221A, 'v'}, {0x207F, 'n'}, {0x20A7, 'P'},  {0x2310, '-'},
};

}  // namespace

bool unicodeToAnsi(uint32 u, byte* out) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
    *out = byte(u);
    return true;
  }
  for (int i = 0; i < 32; i++) {
    if (kAnsiHigh[i] == u) {
      *out = byte(0x80 + i);
      return true;
    }
  }
  return false;
}

bool unicodeToOem(uint32 u, byte* out) {
  if (u < 0x80) {
    *out = byte(u);
    return true;
  }
  for (int i = 0; i < 128; i++) {
    if (kOemHigh[i] == u) {
      *out = byte(0x80 + i);
      return true;
    }
  }
  return false;
}

namespace {

byte similar(uint32 u) {
  if (u >= 0xC0 && u <= 0xFF) return byte(kPlainLatin[u - 0xC0]);
  for (const Similar& s : kSimilar) {
    if (s.u == u) return byte(s.c);
  }
  if (u == 0x2500 || u == 0x2550) return '-';
  if (u == 0x2502 || u == 0x2551) return '|';
  if (u >= 0x2500 && u < 0x2580) return '+';
  return '?';
}

// Appends the UTF-8 form of u; false when it does not fit.
bool putUtf8(uint32 u, char* out, size_t size, size_t& pos) {
  char buf[4];
  size_t n = size_t(writeUtf8(u, buf));
  if (pos + n >= size) return false;
  memcpy(out + pos, buf, n);
  pos += n;
  return true;
}

// Windows-1252 upper case of one byte.
byte upperAnsi(byte c) {
  if (c >= 'a' && c <= 'z') return byte(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return byte(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

}  // namespace

uint16 ansiToUnicode(byte c) {
  if (c >= 0x80 && c < 0xA0) return kAnsiHigh[c - 0x80];
  return c;
}

uint16 oemToUnicode(byte c) { return c < 0x80 ? c : kOemHigh[c - 0x80]; }

byte unicodeToAnsiBestFit(uint32 u) {
  byte c;
  return unicodeToAnsi(u, &c) ? c : similar(u);
}

byte unicodeToOemBestFit(uint32 u) {
  byte c;
  return unicodeToOem(u, &c) ? c : similar(u);
}

bool wideFromUtf8(const char* utf8, wchar* out, int size) {
  const byte* p = reinterpret_cast<const byte*>(utf8);
  int pos = 0;
  auto put = [&](uint32 unit) {
    if (pos + 1 >= size) return false;
    out[pos++] = wchar(unit);
    return true;
  };
  while (*p != 0) {
    // Strict: a byte that does not start a well-formed sequence is kept as
    // an escape (0xDC00 + the byte), and reading goes on after it.
    Utf8Char c = readUtf8(p, SIZE_MAX);
    uint32 u = c.value;
    size_t length = size_t(c.length);
    bool ok;
    if (!c.valid) {
      ok = put(0xDC00 + *p);
      length = 1;
    } else if (u >= 0x10000) {
      ok = put(0xD800 + ((u - 0x10000) >> 10)) && put(0xDC00 + (u & 0x3FF));
    } else {
      ok = put(u);
    }
    if (!ok) {
      if (size > 0) out[0] = 0;
      return false;
    }
    p += length;
  }
  if (size <= 0) return false;
  out[pos] = 0;
  return true;
}

void pathFromAnsi(const char* name, Path& out) {
  size_t pos = 0;
  out.ok = true;
  for (const byte* p = reinterpret_cast<const byte*>(name); *p != 0; p++) {
    // ASCII, most names, stays one byte.
    if (*p < 0x80 && pos + 1 < sizeof(out.text)) {
      out.text[pos++] = *p == '\\' ? '/' : char(*p);
      continue;
    }
    uint32 u = *p == '\\' ? '/' : ansiToUnicode(*p);
    if (!putUtf8(u, out.text, sizeof(out.text), pos)) {
      out.ok = false;
      break;
    }
  }
  out.text[out.ok ? pos : 0] = 0;
}

void pathFromWide(const wchar* name, Path& out) {
  size_t pos = 0;
  out.ok = true;
  for (const wchar* p = name; *p != 0; p++) {
    uint32 u = *p;
    bool fits;
    if (u == '\\') {
      u = '/';
    } else if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    }
    if (u >= 0xDC80 && u < 0xDD00) {
      // An escaped byte of a name that was not valid UTF-8.
      fits = pos + 1 < sizeof(out.text);
      if (fits) out.text[pos++] = char(u - 0xDC00);
    } else {
      // Other lone surrogates are written in their 3-byte form.
      fits = putUtf8(u, out.text, sizeof(out.text), pos);
    }
    if (!fits) {
      out.ok = false;
      break;
    }
  }
  out.text[out.ok ? pos : 0] = 0;
}

}  // namespace posix

using namespace posix;

bool ansiToWide(const char* src, wchar* dst, int dstSize) {
  size_t len = strlen(src);
  if (dstSize <= 0 || len >= size_t(dstSize)) {
    if (dstSize > 0) dst[0] = 0;
    setLastError(kErrorInvalidParameter);
    return false;
  }
  for (size_t i = 0; i <= len; i++) dst[i] = ansiToUnicode(byte(src[i]));
  return true;
}

bool wideToAnsi(const wchar* src, char* dst, int dstSize) {
  int pos = 0;
  for (const wchar* p = src;; p++) {
    if (pos >= dstSize) {
      if (dstSize > 0) dst[0] = 0;
      setLastError(kErrorInvalidParameter);
      return false;
    }
    uint32 u = *p;
    if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    }
    dst[pos++] = char(unicodeToAnsiBestFit(u));
    if (u == 0) return true;
  }
}

void oemToAnsiBuff(const char* src, char* dst, uint32 count) {
  for (uint32 i = 0; i < count; i++) dst[i] = char(unicodeToAnsiBestFit(oemToUnicode(byte(src[i]))));
}

void ansiToOemBuff(const char* src, char* dst, uint32 count) {
  for (uint32 i = 0; i < count; i++) dst[i] = char(unicodeToOemBestFit(ansiToUnicode(byte(src[i]))));
}

char charUpperAnsi(char c) { return char(upperAnsi(byte(c))); }

int compareNoCase(const char* a, int lenA, const char* b, int lenB) {
  int n = lenA < lenB ? lenA : lenB;
  for (int i = 0; i < n; i++) {
    byte ca = upperAnsi(byte(a[i]));
    byte cb = upperAnsi(byte(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return lenA == lenB ? 0 : lenA < lenB ? -1 : 1;
}

bool leadBytes(bool flags[256]) {
  for (int i = 0; i < 256; i++) flags[i] = false;
  return false;
}

}  // namespace os
