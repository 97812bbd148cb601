// File names as text: splitting a name into folder part, name and
// extension, roots and drive letters, version suffixes, turning an
// archived name into a safe relative path, and names Windows cannot store.
// None of these touch the file system; results point into the argument.
// Narrow scans step over two-byte characters (see charset.h) except where
// a comment says bytewise.
#pragma once

#include "platform/defs.h"

inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }
inline bool isPathSeparator(wchar c) { return c == '\\' || c == '/'; }

// The name component: after the last separator; with none, after a leading
// drive letter and ':'; else the whole text.
const char* pointToName(const char* path);
const wchar* pointToName(const wchar* path);
inline char* pointToName(char* path) { return const_cast<char*>(pointToName(static_cast<const char*>(path))); }
inline wchar* pointToName(wchar* path) { return const_cast<wchar*>(pointToName(static_cast<const wchar*>(path))); }
// Start of the last character (s itself when empty).
const char* pointToLastChar(const char* s);
// The last '.' of the name component, or null.
const char* getExtension(const char* name);
// The extension exists and equals `ext` (no dot) without regard to case.
bool hasExtension(const char* name, const char* ext);
// A non-empty wide name decides; otherwise the narrow one (may be null).
bool isWildcard(const char* name, const wchar* wideName);
bool hasWildcardChar(const char* s);
bool hasWildcardChar(const wchar* s);
// out = everything before the name component, trailing separator included.
void copyPathPart(const char* path, char* out, size_t outSize = kNameSize);
void copyPathPart(const wchar* path, wchar* out, size_t outSize = kNameSize);
// Cuts the name component off in place, with the separator before it,
// except a root's: C:\x gives C:\, \x gives \, a\x gives a.
void removeNameFromPath(char* path);
bool isDriveLetter(const char* s);
// c:\x gives c:\; \\server\share\x gives \\server\share\; else empty.
void getPathRoot(const char* path, char* out, size_t outSize = kNameSize);
// Copies src with every '/' made '\'; out is empty when src does not fit.
// With out null, works in place.
void slashesToBackslashes(char* src, char* out = nullptr, size_t outSize = kNameSize);
// The number after the last ';' (0 when none); the wide name is asked when
// the narrow one gives 0. With `cut` both names end at their ';'.
uint32 parseVersionSuffix(char* name, wchar* wideName, bool cut);

// The safe relative part of an archived path: drive letters, server and
// share prefixes, leading separators and dot runs, and everything up to the
// last part that acts as ".." ("..", "...", ".. ", ". .") are dropped
// (bytewise), again and again until nothing changes. The result is never
// rooted, has no drive or share prefix and no part that acts as "..".
// Returns a pointer into `path`; with `out`, also copies it (at most
// kNameSize - 1 characters; a cut copy is made safe on its own).
const char* sanitizePath(const char* path, char* out = nullptr);
const wchar* sanitizePath(const wchar* path, wchar* out = nullptr);

// Not empty, no ':' at index 2 or later, no control character, none of
// ? * < > | and the double quote.
bool isNameUsable(const char* name);
// In place: '?' and '*' become '_'; with `strict` also < > | " and control
// characters; a ':' at index 2 or later too.
void makeNameUsable(char* name, bool strict);
