// The alphabets of the LZ stream and the slot tables that map match lengths
// and distances to a Huffman symbol plus extra bits. The parser uses them to
// price its choices, the block coder to write them; both must agree with the
// decoder bit for bit, so everything about symbol numbering lives here.
#pragma once

#include "platform/defs.h"

namespace vekpack::lz {

// The decoder's sliding window. The encoder never refers further back than
// kMaxDistance (one less than the window, so a position and the position one
// window back never share a slot in the match finder's cyclic arrays).
constexpr uint32 kWindowSize = 0x400000;
constexpr uint32 kMaxDistance = kWindowSize - 1;

// Alphabet sizes of the four coded tables and of the code that sends their
// bit lengths. The four tables' lengths travel together in this order.
constexpr int kMainSymbols = 299;
constexpr int kDistSymbols = 60;
constexpr int kLowDistSymbols = 17;
constexpr int kRepLenSymbols = 28;
constexpr int kLengthCodeSymbols = 20;
constexpr int kTableLengths = kMainSymbols + kDistSymbols + kLowDistSymbols + kRepLenSymbols;  // 404
constexpr int kDistOffset = kMainSymbols;
constexpr int kLowDistOffset = kDistOffset + kDistSymbols;
constexpr int kRepLenOffset = kLowDistOffset + kLowDistSymbols;

// Codes are never longer than this.
constexpr int kMaxCodeLength = 15;

// Main-table symbols above the 256 literals.
constexpr int kEndOfBlock = 256;
constexpr int kFilterRecord = 257;     // a filter record follows
constexpr int kRepeatLast = 258;       // the last match again, same length and distance
constexpr int kFirstRepMatch = 259;    // 259..262: recent distance 0..3 with a new length
constexpr int kFirstShortMatch = 263;  // 263..270: two bytes at a distance of 1..256
constexpr int kFirstMatch = 271;       // 271..298: explicit length slot, then a distance

// Low-distance symbol 16: this and the next 15 long distances reuse the last
// low four bits without a code of their own.
constexpr int kLowBitsRepeat = 16;
constexpr int kLowBitsRepeatCount = 15;

// Length limits per match kind. An explicit match codes length − 3 − bonus in
// 0..255, where the bonus (0..2) grows with the distance; matches at a recent
// distance code length − 2 in 0..255 and get no bonus.
constexpr uint32 kMaxLengthCode = 255;
constexpr uint32 kMinRepLength = 2;
constexpr uint32 kMaxRepLength = kMaxLengthCode + 2;   // 257
constexpr uint32 kMaxMatchLength = kMaxLengthCode + 5; // 260, at the largest distances
constexpr uint32 kMaxShortDistance = 256;

// Extra length the decoder adds to an explicit match at this distance.
inline uint32 lengthBonus(uint32 distance) {
  return (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
}

// Shortest explicit match the stream can express at this distance.
inline uint32 minMatchLength(uint32 distance) { return 3 + lengthBonus(distance); }

struct Slot {
  uint32 base;
  uint32 bits;
};

// Length slots 0..27 for a coded length value 0..255.
extern const Slot kLengthSlots[28];
// Distance slots 0..59: distance − 1 = base + extra bits. Walking the counts
// of extra bits 0..18, there are four slots without extra bits, two for each
// of 1..15, fourteen with 16, none with 17 and twelve with 18.
struct DistSlotTable {
  Slot slots[kDistSymbols];
  constexpr DistSlotTable() : slots() {
    constexpr int counts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32 base = 0;
    int slot = 0;
    for (uint32 bits = 0; bits < 19; bits++) {
      for (int i = 0; i < counts[bits]; i++) {
        slots[slot++] = {base, bits};
        base += 1u << bits;
      }
    }
  }
  const Slot& operator[](uint32 i) const { return slots[i]; }
};
inline constexpr DistSlotTable kDistSlots;
// Short-match distance slots 0..7: distance − 1 = base + extra bits.
extern const Slot kShortDistSlots[8];

// Slot of a coded length value 0..255.
uint32 lengthSlot(uint32 value);
// Slot of a distance 1..kWindowSize.
uint32 distSlot(uint32 distance);
// Slot of a short distance 1..256.
uint32 shortDistSlot(uint32 distance);

// Distance slots above this code their low four bits with the low-distance table.
constexpr uint32 kLastDirectDistSlot = 9;

}  // namespace vekpack::lz
