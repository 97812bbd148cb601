#include "platform/masks.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/path.h"
#include "platform/string_list.h"

namespace {

inline char upper(char c) { return charUpper(c); }

// Upper case of a UTF-16 unit: ASCII and Latin-1 letters.
inline wchar upper(wchar c) {
  if (c >= 'a' && c <= 'z') return wchar(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return wchar(c - 32);
  if (c == 0xFF) return 0x178;
  return c;
}

template <class C>
bool sameChar(C a, C b, bool caseSensitive) {
  return a == b || (!caseSensitive && upper(a) == upper(b));
}

template <class C>
const C* findChar(const C* s, C c) {
  for (; *s != 0; s++) {
    if (*s == c) return s;
  }
  return nullptr;
}

template <class C>
bool hasWild(const C* s) {
  return findChar(s, C('*')) != nullptr || findChar(s, C('?')) != nullptr;
}

bool sameText(const char* a, const char* b, bool caseSensitive) {
  return caseSensitive ? strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

bool sameText(const wchar* a, const wchar* b, bool caseSensitive) {
  for (; sameChar(*a, *b, caseSensitive); a++, b++) {
    if (*a == 0) return true;
  }
  return false;
}

// The matcher works bytewise on narrow text: it does not step over
// two-byte characters.
template <class C>
bool match(const C* mask, const C* name, bool cs) {
  for (;;) {
    C m = *mask++;
    C c = *name;
    if (m == 0) return c == 0;
    if (m == '?') {
      if (c == 0) return false;
      name++;
      continue;
    }
    if (m == '*') {
      const C* rest = mask;
      if (*rest == 0) return true;
      if (*rest == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        const C* dot = findChar(name, C('.'));
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot != nullptr) {
          name = dot;
          if (!hasWild(rest) && findChar(dot + 1, C('.')) == nullptr)
            return sameText(rest + 1, dot + 1, cs);
        }
      }
      // The rest of the mask against every tail of the name; never against
      // the empty end.
      for (; *name != 0; name++) {
        if (match(rest, name, cs)) return true;
      }
      return false;
    }
    if (c != 0 && sameChar(m, c, cs)) {
      name++;
      continue;
    }
    // A '.' in the mask matches the end of a name without extension.
    if (m == '.' && c == 0) return match(mask, name, cs);
    return false;
  }
}

bool startsWithText(const char* s, const char* prefix, size_t n, bool cs) {
  return cs ? strncmp(s, prefix, n) == 0 : compareNoCaseN(s, prefix, n) == 0;
}

}  // namespace

bool wildcardMatch(const char* mask, const char* name, bool caseSensitive) {
  return match(mask, name, caseSensitive);
}

bool wildcardMatchW(const wchar* mask, const wchar* name, bool caseSensitive) {
  return match(mask, name, caseSensitive);
}

bool matchName(const char* mask, const char* name, uint32 mode) {
  bool cs = (mode & kMatchCaseSensitive) != 0;
  uint32 kind = mode & 0xFFFF;
  char maskFolder[kNameSize], nameFolder[kNameSize];
  copyPathPart(mask, maskFolder);
  copyPathPart(name, nameFolder);
  if (kind != NameOnly) {
    // The mask names the entry itself or a folder that holds it.
    size_t maskLen = strlen(mask);
    if (kind != ExactFolder && strlen(name) >= maskLen && startsWithText(name, mask, maskLen, cs) &&
        (name[maskLen] == 0 || isPathSeparator(name[maskLen])))
      return true;
    if (sameText(mask, nameFolder, cs)) return true;
    if (kind == SameFolder || kind == ExactFolder) {
      if (!sameText(maskFolder, nameFolder, cs)) return false;
    } else if (kind == AnyDepth || kind == AnyDepthIfWild) {
      if (hasWild(maskFolder)) return wildcardMatch(mask, name, cs);
      if (kind == AnyDepth || hasWild(mask)) {
        size_t folderLen = strlen(maskFolder);
        if (folderLen != 0 && (strlen(nameFolder) < folderLen ||
                               !startsWithText(nameFolder, maskFolder, folderLen, cs)))
          return false;
      } else if (!sameText(maskFolder, nameFolder, cs)) {
        return false;
      }
    }
  }
  const char* nameComponent = pointToName(name);
  // Entries whose name begins with "__vek_" are reserved and never selected.
  if (compareNoCaseN(nameComponent, "__vek_", 6) == 0) return false;
  return wildcardMatch(pointToName(mask), nameComponent, cs);
}

int isEntrySelected(StringList& masks, const char* name, const wchar* wideName, bool* exact,
                    uint32 mode) {
  if (strnlen(name, kNameSize) > kNameSize - 1) return 0;
  if (wideName != nullptr) {
    size_t n = 0;
    while (n < kNameSize && wideName[n] != 0) n++;
    if (n >= kNameSize) return 0;
  }
  masks.rewind();
  const char* mask;
  for (int position = 1; masks.getString(&mask); position++) {
    if (matchName(mask, name, mode)) {
      if (exact != nullptr) *exact = compareNoCase(mask, name) == 0;
      return position;
    }
  }
  return 0;
}
