// The named character references of HTML 4 (the Latin-1 letters and signs,
// the Greek letters, punctuation, arrows and mathematical symbols).
#pragma once

#include "platform/defs.h"

// The code point of the reference `name` (without '&' and ';', compared
// with case), or 0 when there is no such name.
uint32 lookupEntity(const wchar* name, size_t length);

// What a numeric reference to `value` stands for: the Windows-1252
// characters for 128..159 (as browsers read old pages), U+FFFD for zero,
// surrogates and anything beyond Unicode.
uint32 numericReference(uint32 value);
