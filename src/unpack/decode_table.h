// DecodeTable: a canonical Huffman code built from a list of bit lengths.
//
// Codes are handed out in order of length and, within one length, in order
// of symbol value, starting from all-zero bits. The decoder finds the length
// of the code at the read position by comparing the 16-bit look-ahead with
// the first left-justified code of each greater length (decodeLen), then
// indexes the symbols sorted by length (decodeNum).
//
// Any list of lengths decodes, including incomplete and over-full ones: a
// position past the sorted symbols gives decodeNum[0], and a position that
// no symbol filled gives 0. Streams from a damaged archive rely on this to
// decode into garbage (which the CRC check then reports) rather than fail.
//
// Why it is fast: most codes are short, so a table indexed by the leading
// kQuickBits bits of the look-ahead gives symbol and length of every code
// of up to kQuickBits bits in one load. It is filled from the same limits
// the comparison search uses, so it yields exactly the symbol and length
// that search would; only longer codes take the comparison path.
#pragma once

#include "platform/defs.h"
#include "unpack/bit_input.h"

struct DecodeTable {
  static constexpr int kMaxSymbols = 299;  // the largest alphabet (literals and matches)
  static constexpr int kQuickBits = 10;

  uint32 maxNum = 0;                // symbols in the alphabet
  uint32 decodeLen[16]{};           // [k]: first left-justified code longer than k bits, capped at 0xFFFF
  uint32 decodePos[16]{};           // [k]: index in decodeNum of the first symbol with a k-bit code
  uint16 decodeNum[kMaxSymbols]{};  // symbols sorted by code length, then by value
  // [leading kQuickBits bits]: symbol in the low 12 bits, code length in
  // the top 4; length 0 when the code there is longer than kQuickBits.
  uint16 quick[1 << kQuickBits]{};

  // The code at the start of the 16-bit look-ahead `field`: its symbol in
  // the low 12 bits, its length in bits above them (see symbolOf, lengthOf).
  uint32 decode(uint32 field) const {
    uint32 entry = quick[field >> (16 - kQuickBits)];
    if (entry >= 1u << 12) return entry;
    return decodeLong(field);
  }
  static uint32 symbolOf(uint32 decoded) { return decoded & 0xFFF; }
  static uint32 lengthOf(uint32 decoded) { return decoded >> 12; }

  // The comparison search, for codes longer than kQuickBits.
  uint32 decodeLong(uint32 field) const;
};

// Builds `table` from `count` lengths, one byte each; only the low four
// bits count, and 0 means the symbol has no code. count is at most
// DecodeTable::kMaxSymbols.
void buildFromLengths(DecodeTable& table, const byte* lengths, int count);

// Reads one code from `input` and returns its symbol.
inline uint32 decodeSymbol(BitInput& input, const DecodeTable& table) {
  uint32 decoded = table.decode(input.peekBits16());
  input.skipBits(DecodeTable::lengthOf(decoded));
  return DecodeTable::symbolOf(decoded);
}
