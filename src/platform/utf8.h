// UTF-8: reading one sequence and writing one code point.
//
// Callers differ in what they do with bytes that are not UTF-8 (stop, keep
// the byte as an escape, put a replacement character, refuse the input), so
// the reader does not decide: it says how far the sequence goes and whether
// it is well-formed, and each caller applies its own rule.
#pragma once

#include "platform/defs.h"

// One sequence as read from text.
struct Utf8Char {
  // The code point; for a broken sequence, the bits read so far.
  uint32 value = 0;
  // Bytes read: the lead byte and the continuation bytes that followed it
  // (at least 1).
  int length = 1;
  // The lead byte is one of C0..F7 and all the continuation bytes it
  // announces are there; the value may still be ill-formed (overlong, a
  // surrogate, beyond 0x10FFFF).
  bool complete = false;
  // Complete, in its shortest form, no surrogate and at most 0x10FFFF.
  bool valid = false;
};

// Reads the sequence at p, of which at most `left` (at least 1) bytes may
// be read. Each continuation byte is checked before the next one is read,
// so neither a terminator inside a sequence nor `left` is ever passed.
constexpr Utf8Char readUtf8(const byte* p, size_t left) {
  Utf8Char c;
  uint32 b = p[0];
  int extra;
  if (b < 0x80) {
    c.value = b;
    c.complete = c.valid = true;
    return c;
  } else if (b >= 0xC0 && b <= 0xDF) {
    extra = 1;
    c.value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    c.value = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF7) {
    extra = 3;
    c.value = b & 0x07;
  } else {
    c.value = b;
    return c;
  }
  for (int i = 1; i <= extra; i++) {
    if (size_t(i) >= left || (p[i] & 0xC0) != 0x80) return c;
    c.value = (c.value << 6) | (p[i] & 0x3F);
    c.length++;
  }
  c.complete = true;
  // The least value each length may carry (shorter forms are overlong).
  uint32 least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  c.valid = c.value >= least && !(c.value >= 0xD800 && c.value < 0xE000) && c.value <= 0x10FFFF;
  return c;
}

// Writes the UTF-8 form of u (at most 0x10FFFF) to out, which has room for
// four bytes; returns the number of bytes written.
constexpr int writeUtf8(uint32 u, char* out) {
  if (u < 0x80) {
    out[0] = char(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = char(0xC0 | (u >> 6));
    out[1] = char(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = char(0xE0 | (u >> 12));
    out[1] = char(0x80 | ((u >> 6) & 0x3F));
    out[2] = char(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (u >> 18));
  out[1] = char(0x80 | ((u >> 12) & 0x3F));
  out[2] = char(0x80 | ((u >> 6) & 0x3F));
  out[3] = char(0x80 | (u & 0x3F));
  return 4;
}
