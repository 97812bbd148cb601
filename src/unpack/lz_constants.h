// Fixed tables of the LZ format: the base values and extra-bit counts of
// match lengths, distances and short distances. The LZ encoder in vekpack
// uses the same tables, so both sides agree by construction.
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

// Main table symbols.
constexpr uint32 kEndOfBlock = 256;
constexpr uint32 kFilterRecord = 257;
constexpr uint32 kRepeatLastMatch = 258;
constexpr uint32 kFirstRecentMatch = 259;  // .. 262: recentDistances[0..3]
constexpr uint32 kFirstShortMatch = 263;   // .. 270
constexpr uint32 kFirstLongMatch = 271;    // .. 298

// Lengths: slot 0..27. Matches with an explicit distance add 3 to the base,
// matches at a recent distance 2.
constexpr byte kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,
                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr byte kLengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                       2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Distances of short matches (two bytes), slot 0..7; the distance is base + 1 + extra.
constexpr byte kShortDistBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr byte kShortDistExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots 0..59: walking extra-bit counts b = 0..18, each count in
// kDistSlotCounts gives that many slots with b extra bits, and the base
// grows by 2^b per slot. No slot has 17 extra bits. The distance is base + 1 + extra.
struct DistSlots {
  uint32 base[kDistSymbols];
  byte extraBits[kDistSymbols];
};

constexpr DistSlots makeDistSlots() {
  constexpr byte kDistSlotCounts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  DistSlots slots{};
  uint32 base = 0;
  int slot = 0;
  for (int b = 0; b < 19; b++) {
    for (int i = 0; i < kDistSlotCounts[b]; i++) {
      slots.base[slot] = base;
      slots.extraBits[slot] = byte(b);
      slot++;
      base += 1u << b;
    }
  }
  return slots;
}

inline constexpr DistSlots kDistSlots = makeDistSlots();

// Matches at these distances and beyond get one more byte of length, and
// one more again at the second threshold.
constexpr uint32 kFirstBonusDistance = 0x2000;
constexpr uint32 kSecondBonusDistance = 0x40000;

// The longest match of one LZ symbol: 255 + 3 and the two-step bonus.
constexpr uint32 kMaxLzMatch = 260;

}  // namespace lz
