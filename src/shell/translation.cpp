// Loading and looking up the translation block. The block is found by a
// bounded search of the module's first half megabyte and kept as one text in
// which every line end is a form feed (0x0C), so a lookup is a walk over
// lines with no index: blocks are small and texts are looked up rarely.
#include "shell/translation.h"

#include <cstdio>
#include <cstring>

#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/memory.h"

namespace {

// The search covers block starts up to kSearchEnd, read in pieces that
// overlap by kPieceOverlap bytes so that no start is cut.
constexpr int kPieceSize = 0x10000;
constexpr int kPieceOverlap = 16;
constexpr int64 kSearchEnd = 64 * (8192 - kPieceOverlap);
constexpr int kBlockLimit = 65536;
constexpr char kLineBreak = 0x0C;

// The block starts with two asterisks and "*messages**". The module's own
// copy of these bytes must not look like a block (or like an archive), so
// the two asterisks, and the archive marker, are never stored whole.
const char kBlockWord[] = "*messages**";

bool isBlockStart(const byte* p) {
  return p[0] == '*' && p[1] == '*' && memcmp(p + 2, kBlockWord, sizeof(kBlockWord) - 1) == 0;
}

bool isArchiveStart(const byte* p) {
  return p[0] == 'V' && p[1] == 'e' && p[2] == 'k' && p[3] == '!' && p[4] == 0x1A && p[5] == 0x07;
}

TranslationTable gTable = {nullptr, 0, false};
uint32 gGeneration;  // translationGeneration() less one

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The first position in [from, to) where `match` holds, found by memchr on
// its first byte; `to` when there is none.
int firstMatch(const byte* piece, int from, int to, byte first, bool (*match)(const byte*)) {
  while (from < to) {
    const void* hit = memchr(piece + from, first, size_t(to - from));
    if (hit == nullptr) return to;
    from = int(static_cast<const byte*>(hit) - piece);
    if (match(piece + from)) return from;
    from++;
  }
  return to;
}

// Finds where the block starts; -1 when there is none (or the archive
// comes first).
int64 findBlock(File& file) {
  byte* piece = static_cast<byte*>(heapAlloc(kPieceSize));
  int64 found = -1;
  for (;;) {
    int64 start = file.tell();
    if (start < 0 || start > kSearchEnd) break;
    int got = file.read(piece, kPieceSize);
    if (got < kPieceOverlap) break;
    // Starts at 0 .. got - kPieceOverlap are looked at, none past kSearchEnd.
    int end = got - kPieceOverlap + 1;
    if (start + end > kSearchEnd + 1) end = int(kSearchEnd + 1 - start);
    int archiveAt = firstMatch(piece, 0, end, 'V', isArchiveStart);
    int blockAt = firstMatch(piece, 0, archiveAt, '*', isBlockStart);
    if (blockAt < archiveAt) {
      found = start + blockAt;
      break;
    }
    // The archive comes first, or the file ends with this piece.
    if (archiveAt < end || got < kPieceSize) break;
    if (!file.seek(start + got - kPieceOverlap, fromStart)) break;
  }
  heapFree(piece);
  return found;
}

int hexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// The UTF-16 unit of "\uXXXX" at p (size bytes left), or -1.
int32_t unicodeEscape(const char* p, int size) {
  if (size < 6 || p[0] != '\\' || p[1] != 'u') return -1;
  int32_t u = 0;
  for (int k = 2; k < 6; k++) {
    int d = hexDigit(p[k]);
    if (d < 0) return -1;
    u = u * 16 + d;
  }
  return u;
}

// Applies the escapes and turns raw line ends into form feeds, in place.
// Besides the block's escapes, "\uXXXX" (UTF-16, a pair for characters
// beyond it) carries a character the ANSI code page may lack: vekpack writes
// every non-ASCII character so, which keeps the block plain ASCII and so
// valid in whatever code page the installer runs under. A character the
// code page has becomes ANSI; any other joins a UTF-8 run of the UI text
// (charset.h). Each result is no longer than its escape.
int normalise(char* text, int size) {
  size_t n = 0;
  for (int i = 0; i < size && text[i] != 0; i++) {
    char c = text[i];
    int32_t unit = unicodeEscape(text + i, size - i);
    if (unit > 0) {
      uint32 u = static_cast<uint32>(unit);
      int used = 6;
      int32_t low = unicodeEscape(text + i + 6, size - i - 6);
      if (u >= 0xD800 && u < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + static_cast<uint32>(low - 0xDC00);
        used = 12;
      }
      if (appendUiChar(u, text, &n, static_cast<size_t>(i + used))) {
        i += used - 1;
        continue;
      }
    }
    if (c == '\\' && i + 1 < size) {
      char e = text[i + 1];
      char replaced = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '"' ? '"' : e == '\\' ? '\\' : 0;
      if (replaced != 0) {
        text[n++] = replaced;
        i++;
        continue;
      }
    }
    text[n++] = c == '\r' || c == '\n' ? kLineBreak : c;
  }
  text[n] = 0;
  return static_cast<int>(n);
}

void copyCut(const char* src, char* out, int outSize) {
  if (outSize <= 0 || src == out) return;
  size_t n = strlen(src);
  if (n > static_cast<size_t>(outSize) - 1) n = static_cast<size_t>(outSize) - 1;
  memmove(out, src, n);
  out[n] = 0;
}

}  // namespace

TranslationTable& translationTable() { return gTable; }

void translationKey(const char* english, const char* context, char kind, char key[9]) {
  uint32 crc = crc32(0xFFFFFFFF, &kind, 1);
  if (context != nullptr) crc = crc32(crc, context, strlen(context));
  crc = crc32(crc, english, strlen(english));
  snprintf(key, 9, "%08x", static_cast<unsigned>(~crc));
}

void loadTranslation(const char* modulePath) {
  releaseTranslation();
  gGeneration++;
  char path[kNameSize];
  bool hasFolder = false;
  for (const char* p = modulePath; *p != 0; p++)
    if (isSeparator(*p)) hasFolder = true;
  if (hasFolder) {
    copyText(path, modulePath, sizeof(path));
  } else {
    char self[kNameSize];
    os::getModulePath(self, sizeof(self));
    char* name = self;
    for (char* p = self; *p != 0; p++)
      if (isSeparator(*p)) name = p + 1;
    *name = 0;
    snprintf(path, sizeof(path), "%s%s", self, modulePath);
  }

  File file;
  // Failures here only mean an untranslated run: nothing is reported.
  file.setReportErrors(false);
  if (!file.open(path, nullptr, false, true)) return;
  int64 start = findBlock(file);
  if (start >= 0 && file.seek(start, fromStart)) {
    char* text = static_cast<char*>(heapAlloc(kBlockLimit + 1024));
    int got = file.read(text, kBlockLimit);
    if (got > 0) {
      gTable.size = normalise(text, got);
      gTable.text = text;
    } else {
      heapFree(text);
    }
  }
  file.close();

  gTable.rightToLeft = false;
  if (os::hasDialogResource("RTL")) {
    gTable.rightToLeft = true;
  } else {
    char direction[8];
    translate("LTR", direction, sizeof(direction), "LTR", '$');
    gTable.rightToLeft = strcmp(direction, "RTL") == 0;
  }
}

uint32 translationGeneration() { return gGeneration + 1; }

void releaseTranslation() {
  gGeneration++;
  heapFree(gTable.text);
  gTable.text = nullptr;
  gTable.size = 0;
  gTable.rightToLeft = false;
}

void translate(const char* english, char* out, int outSize, const char* context, char kind) {
  if (outSize <= 0) return;
  if (gTable.text == nullptr) {
    copyCut(english, out, outSize);
    return;
  }
  char key[9];
  translationKey(english, context, kind, key);
  const char* p = gTable.text;
  const char* end = gTable.text + gTable.size;
  while (p < end) {
    while (p < end && *p == kLineBreak) p++;
    if (end - p >= 10 && memcmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') {
      const char* value = p + 10;
      // Up to and including the line's form feed, or 255 characters.
      const char* feed = static_cast<const char*>(memchr(value, kLineBreak, end - value));
      size_t n = feed != nullptr ? static_cast<size_t>(feed - value) + 1 : 255;
      if (n > static_cast<size_t>(end - value)) n = static_cast<size_t>(end - value);
      if (n > static_cast<size_t>(outSize) - 1) n = static_cast<size_t>(outSize) - 1;
      memmove(out, value, n);
      out[n] = 0;
      // The value ends before the last double quote; inner ones stay.
      char* quote = strrchr(out, '"');
      if (quote != nullptr) *quote = 0;
      return;
    }
    while (p < end && *p != kLineBreak) p++;
  }
  copyCut(english, out, outSize);
}

void dialogScale(const char* dialogName, int* xPercent, int* yPercent) {
  char value[64];
  translate("", value, sizeof(value), dialogName, '$');
  auto number = [](const char*& p) {
    int v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
      if (v < 1000000) v = v * 10 + (*p - '0');
    return v;
  };
  const char* star = strchr(value, '*');
  if (star == nullptr) {
    *xPercent = *yPercent = 100;
    return;
  }
  const char* p = value;
  *xPercent = number(p);
  p = star + 1;
  *yPercent = number(p);
}
