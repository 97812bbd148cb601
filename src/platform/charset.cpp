/*
 * Narrow text helpers built on the OS layer. A lead-byte table, filled from the system by
 * initLeadByteTable or by a caller through setLeadByteTable, lets nextChar and the multibyte
 * searches step over two-byte characters; until one of them runs, no byte counts as a lead byte.
 * The other functions convert between the OEM, ANSI, UTF-16 and UTF-8 forms, and copy, compare and
 * format text within fixed bounds. uiTextToWide and appendUiChar share one text form: ANSI text in
 * which runs of UTF-8 sit between kUtf8RunStart and kUtf8RunEnd. appendUiChar writes characters
 * the code page lacks as such runs, and uiTextToWide turns both parts back into UTF-16.
 */
#include "platform/charset.h"

#include <cstdio>
#include <cstring>

#include "os/os.h"
#include "platform/memory.h"
#include "platform/utf8.h"

namespace {

// Read only through isLeadByte, which also checks gMultiByte, so entries left here from a
// single-byte code page are never used.
bool gLeadBytes[256];
bool gMultiByte = false;

// Shared result buffer of oemToAnsiStatic: each call overwrites the text the previous call
// returned.
char gOemToAnsiBuffer[kNameSize];

// strnlen-style length: it stops at the terminator or after n bytes, whichever comes first, so it
// never reads past s[n-1].
size_t boundedLength(const char* s, size_t n) {
  size_t len = 0;
  while (len < n && s[len] != 0) len++;
  return len;
}

}  // namespace

// os::leadBytes fills all 256 entries and tells whether the ANSI code page has multibyte
// characters at all.
void initLeadByteTable() { gMultiByte = os::leadBytes(gLeadBytes); }

void setLeadByteTable(const bool* flags, bool multiByte) {
  // A null flags pointer clears every entry.
  for (int c = 0; c < 256; c++) gLeadBytes[c] = flags != nullptr && flags[c];
  gMultiByte = multiByte;
}

bool isLeadByte(byte c) { return gMultiByte && gLeadBytes[c]; }

bool hasLeadBytes() { return gMultiByte; }

// At the terminator the pointer stays put, so callers must test *p themselves or they loop
// forever.
const char* nextChar(const char* p) {
  if (*p == 0) return p;
  // A lead byte right before the terminator ends at the terminator.
  if (isLeadByte(byte(*p)) && p[1] != 0) return p + 2;
  return p + 1;
}

// The search steps by whole characters, so a trail byte equal to c is not found. Passing c as 0
// returns the terminator's position.
const char* findCharMb(const char* text, char c) {
  for (const char* p = text;; p = nextChar(p)) {
    if (*p == c) return p;
    if (*p == 0) return nullptr;
  }
}

// Returns the last match that is not a trail byte, or null when there is none. For c of 0 it
// returns the end of the text, found by strlen.
const char* findLastCharMb(const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text; *p != 0; p = nextChar(p)) {
    if (*p == c) found = p;
  }
  return c == 0 ? text + strlen(text) : found;
}

// The count includes the terminator, so dst comes back terminated and must hold strlen(src)+1
// bytes.
void oemToAnsi(const char* src, char* dst) { os::oemToAnsiBuff(src, dst, uint32(strlen(src) + 1)); }

void ansiToOem(const char* src, char* dst) { os::ansiToOemBuff(src, dst, uint32(strlen(src) + 1)); }

// Input longer than the buffer is cut to kNameSize-1 bytes. The count excludes the terminator, so
// it is written by hand afterwards.
const char* oemToAnsiStatic(const char* src) {
  size_t len = boundedLength(src, kNameSize - 1);
  os::oemToAnsiBuff(src, gOemToAnsiBuffer, uint32(len));
  gOemToAnsiBuffer[len] = 0;
  return gOemToAnsiBuffer;
}

// The OEM byte goes through ANSI and back, because the upper-casing call works on ANSI characters.
char upperOem(char c) {
  char ansi;
  os::oemToAnsiBuff(&c, &ansi, 1);
  ansi = os::charUpperAnsi(ansi);
  char oem;
  os::ansiToOemBuff(&ansi, &oem, 1);
  return oem;
}

char charUpper(char c) { return os::charUpperAnsi(c); }

bool wideToAnsi(const wchar* src, char* dst, int dstSize) { return dstSize > 0 && os::wideToAnsi(src, dst, dstSize); }

bool ansiToWide(const char* src, wchar* dst, int dstSize) { return dstSize > 0 && os::ansiToWide(src, dst, dstSize); }

// Writes little-endian pairs and stops after the terminator is copied, so L"A" with count 4 writes
// 41 00 00 00 and nothing more.
void wideToBytes(const wchar* src, byte* dst, size_t count) {
  for (size_t i = 0; i < count; i++) {
    dst[2 * i] = byte(src[i]);
    dst[2 * i + 1] = byte(src[i] >> 8);
    if (src[i] == 0) break;
  }
}

void bytesToWide(const byte* src, wchar* dst, size_t count) {
  for (size_t i = 0; i < count; i++) {
    dst[i] = wchar(src[2 * i] | (src[2 * i + 1] << 8));
    if (dst[i] == 0) break;
  }
}

// room keeps one unit free for the terminator. A character that does not fit, or a broken
// sequence, ends the text instead of being half written.
void utf8ToWide(const char* src, wchar* dst, int dstSize) {
  if (dstSize <= 0) return;
  const byte* p = reinterpret_cast<const byte*>(src);
  int pos = 0;
  int room = dstSize - 1;
  while (*p != 0) {
    // Lenient: any complete sequence up to 0x10FFFF is taken as it is; the
    // text ends at the first one that is not.
    Utf8Char c = readUtf8(p, SIZE_MAX);
    uint32 u = c.value;
    if (!c.complete || room < 1) break;
    if (u <= 0xFFFF) {
      dst[pos++] = wchar(u);
      room--;
    } else {
      if (room < 2 || u > 0x10FFFF) break;
      // Code points above 0xFFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600;
      // 0xF600>>10 is 0x3D, giving 0xD83D; its low ten bits are 0x200, giving 0xDE00.
      dst[pos++] = wchar(((u - 0x10000) >> 10) + 0xD800);
      dst[pos++] = wchar((u & 0x3FF) + 0xDC00);
      room -= 2;
    }
    p += c.length;
  }
  dst[pos] = 0;
}

int compareNoCase(const char* a, const char* b) { return os::compareNoCase(a, int(strlen(a)), b, int(strlen(b))); }

// Each side is compared up to n bytes or its terminator, whichever comes first.
int compareNoCaseN(const char* a, const char* b, size_t n) {
  return os::compareNoCase(a, int(boundedLength(a, n)), b, int(boundedLength(b, n)));
}

// Accepts bytes 32 through 127, so DEL counts as printable.
bool isPrintableAscii(const char* s) {
  for (; *s != 0; s++) {
    if (byte(*s) < 32 || byte(*s) > 127) return false;
  }
  return true;
}

bool isPrintableAscii(const wchar* s) {
  for (; *s != 0; s++) {
    if (*s < 32 || *s > 127) return false;
  }
  return true;
}

// Reads leading digits only and stops at the first non-digit. Empty or non-numeric text gives 0,
// and values past 32 bits wrap.
uint32 parseDecimal(const char* s) {
  uint32 value = 0;
  for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + uint32(*s - '0');
  return value;
}

uint32 parseDecimal(const wchar* s) {
  uint32 value = 0;
  for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + uint32(*s - '0');
  return value;
}

// The return value is the count actually written, not vsnprintf's would-be length. With size 4000
// and a 1500-character result, limit is 1025 and 1024 is returned.
int formatTextV(char* buffer, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  // The Windows formatter stops at 1024 characters; so does this one.
  size_t limit = size < 1025 ? size : 1025;
  int n = vsnprintf(buffer, limit, format, args);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  return size_t(n) < limit ? n : int(limit - 1);
}

int formatText(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = formatTextV(buffer, size, format, args);
  va_end(args);
  return n;
}

// memmove lets dst and src overlap. src is cut to size-1 bytes, and a terminator is always
// written.
void copyText(char* dst, const char* src, size_t size) {
  if (size == 0) return;
  size_t len = boundedLength(src, size - 1);
  memmove(dst, src, len);
  dst[len] = 0;
}

// When dst already fills size bytes, nothing is appended; dst must be terminated.
void appendText(char* dst, const char* src, size_t size) {
  size_t n = strlen(dst);
  if (n < size) copyText(dst + n, src, size - n);
}

void copyText(wchar* dst, const wchar* src, size_t size) {
  if (size == 0) return;
  size_t len = 0;
  while (len + 1 < size && src[len] != 0) len++;
  memmove(dst, src, len * sizeof(wchar));
  dst[len] = 0;
}

size_t wideLength(const wchar* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// Returns -1, 0 or 1, ordering by the first differing unit.
int wideCompare(const wchar* a, const wchar* b) {
  for (; *a == *b; a++, b++) {
    if (*a == 0) return 0;
  }
  return *a < *b ? -1 : 1;
}

// Searching for 0 returns the terminator, because the match test comes before the end test.
const wchar* wideFindLastChar(const wchar* s, wchar c) {
  const wchar* found = nullptr;
  for (;; s++) {
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}

// Scratch buffers get length+1 units, since no piece is longer than the whole text. A run start
// with no matching run end takes the text to its end as UTF-8.
void uiTextToWide(const char* src, wchar* dst, int dstSize) {
  if (dstSize <= 0) return;
  size_t length = strlen(src);
  // A piece converted on its own never has more UTF-16 units than bytes.
  char* piece = static_cast<char*>(heapAlloc(length + 1));
  wchar* wide = static_cast<wchar*>(heapAlloc((length + 1) * sizeof(wchar)));
  int pos = 0;
  const char* p = src;
  while (*p != 0 && pos < dstSize - 1) {
    bool run = *p == kUtf8RunStart;
    if (run) p++;
    const char* end = p;
    while (*end != 0 && *end != (run ? kUtf8RunEnd : kUtf8RunStart)) end++;
    size_t n = static_cast<size_t>(end - p);
    memcpy(piece, p, n);
    piece[n] = 0;
    wide[0] = 0;
    if (run) {
      utf8ToWide(piece, wide, static_cast<int>(length + 1));
    } else if (!ansiToWide(piece, wide, static_cast<int>(length + 1))) {
      wide[0] = 0;
    }
    for (const wchar* w = wide; *w != 0 && pos < dstSize - 1; w++) dst[pos++] = *w;
    // The run-end byte is stepped over so that it does not start the next ANSI piece.
    p = run && *end == kUtf8RunEnd ? end + 1 : end;
  }
  dst[pos] = 0;
  heapFree(piece);
  heapFree(wide);
}

// Appends u at out[*n] and advances *n. It returns false, leaving *n unchanged, when u is above
// 0x10FFFF or the form does not fit in room bytes.
bool appendUiChar(uint32 u, char* out, size_t* n, size_t room) {
  wchar wide[3] = {0, 0, 0};
  if (u < 0x10000) {
    wide[0] = wchar(u);
  } else if (u <= 0x10FFFF) {
    wide[0] = wchar(((u - 0x10000) >> 10) + 0xD800);
    wide[1] = wchar((u & 0x3FF) + 0xDC00);
  } else {
    return false;
  }
  // The ANSI form, when converting it back gives the very character.
  char ansi[8];
  wchar back[4];
  // The round trip rejects best-fit substitutes: a character the code page only approximates comes
  // back different and goes into a UTF-8 run instead.
  if (u != 0 && wideToAnsi(wide, ansi, sizeof(ansi)) && ansiToWide(ansi, back, 4) && wideCompare(back, wide) == 0) {
    size_t length = strlen(ansi);
    if (*n + length > room) return false;
    memcpy(out + *n, ansi, length);
    *n += length;
    return true;
  }
  char utf8[4];
  size_t length = size_t(writeUtf8(u, utf8));
  // A run that ends right here is reopened: its SI is overwritten.
  bool join = *n > 0 && out[*n - 1] == kUtf8RunEnd;
  size_t need = length + (join ? 0 : 2);
  if (*n + need > room) return false;
  if (join) {
    (*n)--;
  } else {
    out[(*n)++] = kUtf8RunStart;
  }
  memcpy(out + *n, utf8, length);
  *n += length;
  out[(*n)++] = kUtf8RunEnd;
  return true;
}
