// Slot lookups of the LZ stream (see lz_symbols.h). They invert the
// decoder's slot tables; tests/lz checks every slot's first and last value.
#include "vekpack/lz/lz_symbols.h"

namespace vekpack::lz {

uint32 lengthSlot(uint32 value) {
  if (value < 8) return value;
  // From 8 on, each power of two holds four slots.
  uint32 top = 31 - __builtin_clz(value);  // 3..7
  return 4 * top - 4 + ((value >> (top - 2)) & 3);
}

uint32 distSlot(uint32 distance) {
  uint32 v = distance - 1;
  if (v < 4) return v;
  if (v < 0x20000) {
    // Two slots per power of two: the bit below the top one picks.
    uint32 top = 31 - __builtin_clz(v);  // 2..16
    return 2 * top + ((v >> (top - 1)) & 1);
  }
  if (v < 0x100000) return 34 + ((v - 0x20000) >> 16);
  return 48 + ((v - 0x100000) >> 18);
}

uint32 shortDistSlot(uint32 distance) {
  uint32 v = distance - 1;
  if (v < 8) return v >> 2;
  if (v < 192) return 31 - __builtin_clz(v) - 1;  // 8..15 → 2, ..., 128..191 → 6
  return 7;
}

}  // namespace vekpack::lz
