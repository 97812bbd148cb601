// File masks: the wildcard matcher ('*', '?' and the special meaning of a
// '.' after '*'), path-aware matching of a mask against an entry name in
// five modes, and the selection of archive entries by a list of masks.
#pragma once

#include "platform/defs.h"

class StringList;

// Low 16 bits of the mode argument of matchName.
enum MatchMode {
  NameOnly = 0,        // name components only
  SameFolder = 1,      // the mask's folder part must be the name's
  ExactFolder = 2,     // as SameFolder, and a mask never names a parent folder
  AnyDepth = 3,        // the name may lie below the mask's folder
  AnyDepthIfWild = 4,  // AnyDepth for masks with wildcards, else SameFolder
};
// Bit 31 of the mode argument: compare letters as they are.
constexpr uint32 kMatchCaseSensitive = 0x80000000u;

// The wildcard rules (os/wildcard.h) on ANSI text; os::wildcardMatchW is
// the UTF-16 form.
bool wildcardMatch(const char* mask, const char* name, bool caseSensitive);
bool matchName(const char* mask, const char* name, uint32 mode);
// The 1-based position of the first mask of `masks` that matches the entry
// `name`, or 0; entries with over-long names are never selected. With
// `exact`, tells whether that mask equals the whole name (any case).
int isEntrySelected(StringList& masks, const char* name, const wchar* wideName, bool* exact, uint32 mode);
