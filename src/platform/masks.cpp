/*
 * Matches file masks against entry names. wildcardMatch hands the pattern work to
 * os::wildcard::match with an AnsiFold that decides whether two letters are equal. matchName first
 * settles the folder parts according to the mode, then matches the mask's last component against
 * the name's. isEntrySelected runs matchName over a StringList of masks and reports the first one
 * that matches.
 */
#include "platform/masks.h"

#include <cstring>

#include "os/wildcard.h"
#include "platform/charset.h"
#include "platform/path.h"
#include "platform/string_list.h"

namespace {

using os::wildcard::hasWild;

// Letters of narrow text compare by the ANSI code page's upper case.
struct AnsiFold {
  bool caseSensitive;

  // Exact equality is tested first, so equal characters and case-sensitive mode skip the
  // upper-case conversion.
  bool sameChar(char a, char b) const { return a == b || (!caseSensitive && charUpper(a) == charUpper(b)); }
  bool sameText(const char* a, const char* b) const {
    return caseSensitive ? strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
  }
};

bool sameText(const char* a, const char* b, bool caseSensitive) { return AnsiFold{caseSensitive}.sameText(a, b); }

bool startsWithText(const char* s, const char* prefix, size_t n, bool cs) {
  return cs ? strncmp(s, prefix, n) == 0 : compareNoCaseN(s, prefix, n) == 0;
}

}  // namespace

bool wildcardMatch(const char* mask, const char* name, bool caseSensitive) {
  return os::wildcard::match(mask, name, AnsiFold{caseSensitive});
}

bool matchName(const char* mask, const char* name, uint32 mode) {
  bool cs = (mode & kMatchCaseSensitive) != 0;
  // Bit 31 is the case flag and the low 16 bits pick the MatchMode; for example 0x80000003 is
  // case-sensitive AnyDepth.
  uint32 kind = mode & 0xFFFF;
  char maskFolder[kNameSize], nameFolder[kNameSize];
  copyPathPart(mask, maskFolder);
  copyPathPart(name, nameFolder);
  if (kind != NameOnly) {
    // The mask names the entry itself or a folder that holds it.
    size_t maskLen = strlen(mask);
    // Mask dir selects dir and dir\a.txt but not dirx\a.txt, because the character after the
    // prefix must end the name or be a separator.
    if (kind != ExactFolder && strlen(name) >= maskLen && startsWithText(name, mask, maskLen, cs) &&
        (name[maskLen] == 0 || isPathSeparator(name[maskLen])))
      return true;
    // A mask equal to the name's folder selects the name, as mask dir\sub does for dir\sub\f.
    if (sameText(mask, nameFolder, cs)) return true;
    if (kind == SameFolder || kind == ExactFolder) {
      if (!sameText(maskFolder, nameFolder, cs)) return false;
    } else if (kind == AnyDepth || kind == AnyDepthIfWild) {
      // A wildcard in the mask's folder part sends the whole path through the wildcard matcher,
      // with no split into folder and name.
      if (hasWild(maskFolder)) return wildcardMatch(mask, name, cs);
      // Here the name's folder only has to begin with the mask's folder, and an empty mask folder
      // accepts any depth; otherwise the two folders must be equal.
      if (kind == AnyDepth || hasWild(mask)) {
        size_t folderLen = strlen(maskFolder);
        if (folderLen != 0 &&
            (strlen(nameFolder) < folderLen || !startsWithText(nameFolder, maskFolder, folderLen, cs)))
          return false;
      } else if (!sameText(maskFolder, nameFolder, cs)) {
        return false;
      }
    }
  }
  const char* nameComponent = pointToName(name);
  // Entries whose name begins with "__vek_" are reserved and never selected.
  if (compareNoCaseN(nameComponent, "__vek_", 6) == 0) return false;
  // Only the last components are compared now, so *.txt matches sub\a.txt through a.txt.
  return wildcardMatch(pointToName(mask), nameComponent, cs);
}

int isEntrySelected(StringList& masks, const char* name, const wchar* wideName, bool* exact, uint32 mode) {
  // strnlen stops at kNameSize, so an over-long or unterminated name gives 0 without reading
  // further.
  if (strnlen(name, kNameSize) > kNameSize - 1) return 0;
  // The wide name is only checked for length; matching uses the narrow name alone.
  if (wideName != nullptr) {
    size_t n = 0;
    while (n < kNameSize && wideName[n] != 0) n++;
    if (n >= kNameSize) return 0;
  }
  // The list is rewound so the scan starts at its first mask, which makes the returned position
  // count from 1 there.
  masks.rewind();
  const char* mask;
  for (int position = 1; masks.getString(&mask); position++) {
    if (matchName(mask, name, mode)) {
      // exact ignores case even when the mode asks for case-sensitive matching.
      if (exact != nullptr) *exact = compareNoCase(mask, name) == 0;
      return position;
    }
  }
  return 0;
}
