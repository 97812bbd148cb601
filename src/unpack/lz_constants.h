// Fixed tables of the LZ format: symbol numbering, the base values and
// extra-bit counts of match lengths, distances and short distances, and the
// limits they imply. The LZ encoder in vekpack (tools/vekpack/lz) codes with
// these same definitions, so both sides agree by construction.
#pragma once

#include "platform/defs.h"

namespace lz {

constexpr uint32 kWindowSize = 0x400000;
constexpr uint32 kWindowMask = kWindowSize - 1;

// Alphabet sizes of the five Huffman tables, and the number of bit lengths
// the block header transmits for the first four of them, in this order.
constexpr int kMainSymbols = 299;
constexpr int kDistSymbols = 60;
constexpr int kLowDistSymbols = 17;
constexpr int kRepLenSymbols = 28;
constexpr int kLengthsSymbols = 20;
constexpr int kTableLengths = kMainSymbols + kDistSymbols + kLowDistSymbols + kRepLenSymbols;  // 404
// Where each table's lengths start in that list.
constexpr int kDistOffset = kMainSymbols;
constexpr int kLowDistOffset = kDistOffset + kDistSymbols;
constexpr int kRepLenOffset = kLowDistOffset + kLowDistSymbols;

// No code is longer than this.
constexpr int kMaxCodeLength = 15;

// Main table symbols.
constexpr uint32 kEndOfBlock = 256;
constexpr uint32 kFilterRecord = 257;
constexpr uint32 kRepeatLastMatch = 258;
constexpr uint32 kFirstRecentMatch = 259;  // .. 262: recentDistances[0..3] with a new length
constexpr uint32 kFirstShortMatch = 263;   // .. 270: two bytes at a distance of 1..256
constexpr uint32 kFirstLongMatch = 271;    // .. 298: length slot, then a distance
static_assert(kFirstLongMatch + 28 == uint32(kMainSymbols));

// Low-distance symbol kLowBitsRepeat: this distance and the next
// kLowBitsRepeatCount reuse the last low four bits without a code of their own.
constexpr uint32 kLowBitsRepeat = 16;
constexpr int32_t kLowBitsRepeatCount = 15;
static_assert(kLowBitsRepeat + 1 == uint32(kLowDistSymbols));

// Lengths: slot 0..27. Matches with an explicit distance add 3 to the base,
// matches at a recent distance 2.
constexpr byte kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr byte kLengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                       2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Distances of short matches (two bytes), slot 0..7; the distance is base + 1 + extra.
constexpr byte kShortDistBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr byte kShortDistExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
constexpr uint32 kShortMatchLength = 2;
constexpr uint32 kMaxShortDistance = kShortDistBase[7] + (1u << kShortDistExtraBits[7]);  // 256
static_assert(kMaxShortDistance == 256);

// A coded length value (length minus the match kind's minimum) is 0..255.
constexpr uint32 kMaxLengthCode = kLengthBase[27] + (1u << kLengthExtraBits[27]) - 1;
static_assert(kMaxLengthCode == 255);
// Matches at a recent distance: length 2..257.
constexpr uint32 kMinRepLength = 2;
constexpr uint32 kMaxRepLength = kMaxLengthCode + kMinRepLength;

// Distance slots 0..59: walking extra-bit counts b = 0..18, each count has
// a fixed number of slots with b extra bits (below), and the base
// grows by 2^b per slot. No slot has 17 extra bits. The distance is base + 1 + extra.
struct DistSlots {
  uint32 base[kDistSymbols];
  byte extraBits[kDistSymbols];
};

constexpr void fillDistSlots(DistSlots& slots) {
  uint32 base = 0;
  int slot = 0;
  for (int b = 0; b < 19; b++) {
    // The counts 4, 2 (fifteen times), 14, 0, 12.
    int count = b == 0 ? 4 : b < 16 ? 2 : b == 16 ? 14 : b == 17 ? 0 : 12;
    for (int i = 0; i < count; i++) {
      slots.base[slot] = base;
      slots.extraBits[slot] = byte(b);
      slot++;
      base += 1u << b;
    }
  }
}

constexpr DistSlots makeDistSlots() {
  DistSlots slots{};
  fillDistSlots(slots);
  return slots;
}

inline constexpr DistSlots kDistSlots = makeDistSlots();
static_assert(kDistSlots.base[kDistSymbols - 1] + (1u << kDistSlots.extraBits[kDistSymbols - 1]) == kWindowSize);

// Distance slots above this one have at least four extra bits; their low
// four come from the low-distance table.
constexpr uint32 kLastDirectDistSlot = 9;
static_assert(kDistSlots.extraBits[kLastDirectDistSlot] < 4 && kDistSlots.extraBits[kLastDirectDistSlot + 1] >= 4);

// The most bits one LZ symbol takes: a long match's main code, length extra
// bits, distance code, the distance's plain high bits and its low-distance code.
constexpr int kMaxLzSymbolBits = kMaxCodeLength + kLengthExtraBits[27] + kMaxCodeLength +
                                 (kDistSlots.extraBits[kDistSymbols - 1] - 4) + kMaxCodeLength;
static_assert(kMaxLzSymbolBits == 64);

// The most bits of a block header before its first table length: two flag
// bits and 20 four-bit lengths, each 15 followed by four more.
constexpr int kMaxLengthsCodeBits = 2 + kLengthsSymbols * 8;
// The most bits of one entry of the table-length list: its code and the
// longest repeat count (seven bits).
constexpr int kMaxLengthEntryBits = kMaxCodeLength + 7;

// Matches at these distances and beyond get one more byte of length, and
// one more again at the second threshold.
constexpr uint32 kFirstBonusDistance = 0x2000;
constexpr uint32 kSecondBonusDistance = 0x40000;

// Extra length the decoder adds to an explicit match at this distance.
constexpr uint32 lengthBonus(uint32 distance) {
  return uint32(distance >= kFirstBonusDistance) + uint32(distance >= kSecondBonusDistance);
}

// An explicit match codes length − kMinLongLength − bonus.
constexpr uint32 kMinLongLength = 3;

// The longest match of one LZ symbol: the largest coded value, the minimum
// and the two-step bonus.
constexpr uint32 kMaxLzMatch = kMaxLengthCode + kMinLongLength + lengthBonus(kWindowSize);
static_assert(kMaxLzMatch == 260 && kMaxLzMatch >= kMaxRepLength);

}  // namespace lz
