// Block coding: turning a run of tokens into Huffman-coded bits.
//
// A block is sent as a table header (the 404 code lengths of the main,
// distance, low-distance and repeat-length tables, themselves Huffman coded
// with a 20-symbol code, either as they are or as differences to the previous
// tables) followed by the tokens' symbols and extra bits. The encoder decides
// where blocks start; this file does the counting, the header and the writing.
#pragma once

#include <cstddef>

#include "platform/defs.h"
#include "vekpack/lz/bit_writer.h"
#include "vekpack/lz/lz_tokens.h"

namespace vekpack::lz {

// Decides for each explicit match with a long distance whether it sends its
// low distance bits, starts a sixteen-match repeat of the last ones, or lies
// inside such a repeat. Repeats never reach past the end of `tokens`, and a
// repeat only follows low bits sent within `tokens`, so every batch of tokens
// written with one set of tables stands on its own.
void planLowBits(Token* tokens, size_t count);

// Adds the symbols the tokens need to freqs[0..404) (tables in header order).
void countSymbols(const Token* tokens, size_t count, uint32* freqs);

// Code lengths for the four tables from symbol counts; the end-of-block
// symbol always gets a code, since every entry ends with it.
void buildTableLengths(const uint32* freqs, byte* lengths);

// Bits the counted symbols take with these lengths (extra bits excluded);
// UINT64_MAX when a counted symbol has no code.
uint64 symbolBits(const uint32* freqs, const byte* lengths);

// The coded form of one table header, chosen as the cheaper of coding the
// lengths as they are and as differences to the previous ones.
class TableHeader {
 public:
  TableHeader(const byte* lengths, const byte* previous);
  // Bits of the header after the byte alignment that precedes it.
  uint64 bits() const { return totalBits; }
  // Aligns to a byte and writes the header.
  void write(BitWriter& out) const;

 private:
  struct Item {
    byte code;   // 0..19
    byte extra;  // run length minus the code's base
  };
  uint64 plan(bool keep, const uint32* codeCosts, Item* items, int* itemCount) const;

  const byte* lengths;
  const byte* previous;
  bool keepPrevious = false;
  byte codeLengths[kLengthsSymbols] = {};
  Item items[kTableLengths];
  int itemCount = 0;
  uint64 totalBits = 0;
};

// Writes the tokens with the given lengths (codes are derived from them).
// Explicit matches must have been planned by planLowBits.
void writeTokens(BitWriter& out, const Token* tokens, size_t count, const byte* lengths);

// Writes one symbol of the main table.
void writeMainSymbol(BitWriter& out, int symbol, const byte* lengths);

}  // namespace vekpack::lz
