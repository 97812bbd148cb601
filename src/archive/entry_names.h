// Entry names of file blocks. A name field holds narrow OEM text, and with
// the Unicode flag either the whole name in UTF-8 or the narrow text, a zero
// byte and a compact encoding of the UTF-16 name. These functions turn the
// field into the header's `name` and `wideName` and normalise separators and
// folder flags right after a file block has been read.
#pragma once

#include "platform/defs.h"

struct FileHeader;

// Decodes the compact UTF-16 form. `field` and `fieldSize` are the whole name
// field (the narrow text at its start is the source of copied runs; bytes
// past the field count as 0); `enc`/`encSize` the encoded bytes inside it.
// The output is zero-terminated within `capacity` units. A last opcode cut
// short by the end of the bytes produces nothing.
void decodeWideName(const byte* field, size_t fieldSize, const byte* enc, size_t encSize, wchar* out, size_t capacity);

// Fills h.name / h.wideName from the name field bytes read (`fieldSize`
// bytes, zero-terminated at field[fieldSize]), then applies the folder flag of
// old entries, the attributes of unlisted hosts and the separators.
void convertNames(FileHeader& h, const byte* field, size_t fieldSize);

// The names an entry is written under. `ansiName` is the narrow name in the
// ANSI code page, `wideName` the UTF-16 name (null or empty when there is
// none). The wide name is made safe into `safeWide` (emptied without one);
// when it converts to a usable ANSI name, that replaces the narrow one, which
// is then made safe into `safeName`. Both go through sanitizePath, so neither
// is rooted, starts with a drive or share, or holds a ".." or dots-only part,
// whichever of the narrow, UTF-8 or encoded forms the archive stored.
void safeEntryNames(const char* ansiName, const wchar* wideName, char* safeName, wchar* safeWide);
