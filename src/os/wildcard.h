// The wildcard rules of file masks: '*' stands for any run of characters, '?'
// for one character, and a '.' after '*' is special ("*." matches a name
// without extension, "*.ext" is compared with the last extension only). One
// template serves narrow and UTF-16 text; the caller says how letters
// compare. It lives at the bottom of the system, header-only, so that the
// POSIX folder search (os_names_posix.cpp) and the selection of entries by
// masks (platform/masks.cpp) follow the same rules without the seam
// depending on anything above it.
#pragma once

#include "platform/defs.h"

namespace os {
namespace wildcard {

// The helpers are static, private to each file that includes them, so the
// compiler folds them into their callers as it would a file's own helpers.
template <class C>
static const C* findChar(const C* s, C c) {
  for (; *s != 0; s++) {
    if (*s == c) return s;
  }
  return nullptr;
}

template <class C>
static bool hasWild(const C* s) {
  return findChar(s, C('*')) != nullptr || findChar(s, C('?')) != nullptr;
}

// `fold` compares letters: fold.sameChar(a, b) for one character and
// fold.sameText(a, b) for whole zero-terminated texts. The matcher works unit
// by unit: it does not step over two-byte characters of narrow text.
template <class C, class Fold>
bool match(const C* mask, const C* name, const Fold& fold) {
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
          if (!hasWild(rest) && findChar(dot + 1, C('.')) == nullptr) return fold.sameText(rest + 1, dot + 1);
        }
      }
      // The rest of the mask against every tail of the name; never against
      // the empty end.
      for (; *name != 0; name++) {
        if (match(rest, name, fold)) return true;
      }
      return false;
    }
    if (c != 0 && fold.sameChar(m, c)) {
      name++;
      continue;
    }
    // A '.' in the mask matches the end of a name without extension.
    if (m == '.' && c == 0) return match(mask, name, fold);
    return false;
  }
}

// Letters of UTF-16 text: upper case of ASCII and Latin-1 letters only.
struct Latin1Fold {
  bool caseSensitive;

  static wchar upper(wchar c) {
    if (c >= 'a' && c <= 'z') return wchar(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return wchar(c - 32);
    if (c == 0xFF) return 0x178;
    return c;
  }
  bool sameChar(wchar a, wchar b) const { return a == b || (!caseSensitive && upper(a) == upper(b)); }
  bool sameText(const wchar* a, const wchar* b) const {
    for (; sameChar(*a, *b); a++, b++) {
      if (*a == 0) return true;
    }
    return false;
  }
};

}  // namespace wildcard

// The wildcard rules on UTF-16 text.
inline bool wildcardMatchW(const wchar* mask, const wchar* name, bool caseSensitive) {
  return wildcard::match(mask, name, wildcard::Latin1Fold{caseSensitive});
}

}  // namespace os
