// Loads and stores of 16- and 32-bit values in a given byte order at any
// (unaligned) address. The archive format, the filters and AES are
// little-endian, SHA-1 and the bit reader big-endian; every such access in
// the code goes through these, whatever the host's own order.
//
// They are written byte by byte: that is defined for any alignment, and the
// compilers we use turn each into a single load or store (with a byte swap
// for the big-endian ones) where the target allows it.
#pragma once

#include "platform/defs.h"

constexpr uint16 load16le(const byte* p) { return uint16(p[0] | p[1] << 8); }

constexpr uint32 load32le(const byte* p) {
  return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

constexpr uint32 load32be(const byte* p) {
  return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}

constexpr void store16le(byte* p, uint16 v) {
  p[0] = byte(v);
  p[1] = byte(v >> 8);
}

constexpr void store32le(byte* p, uint32 v) {
  p[0] = byte(v);
  p[1] = byte(v >> 8);
  p[2] = byte(v >> 16);
  p[3] = byte(v >> 24);
}

constexpr void store32be(byte* p, uint32 v) {
  p[0] = byte(v >> 24);
  p[1] = byte(v >> 16);
  p[2] = byte(v >> 8);
  p[3] = byte(v);
}
