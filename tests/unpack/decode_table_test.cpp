// DecodeTable: the quick table must give, for every look-ahead, the symbol
// and code length of the plain comparison search, for complete, incomplete
// and over-full lists of lengths alike.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/bit_input.h"
#include "unpack/decode_table.h"

namespace {

// The comparison search in its plain form: limits per length, the smallest
// length whose limit lies above the look-ahead, and an index into the
// symbols sorted by length.
struct PlainTable {
  uint32 limit[16] = {};
  uint32 first[16] = {};
  std::vector<uint32> sorted;

  explicit PlainTable(const std::vector<byte>& lengths) {
    uint32 count[16] = {};
    for (byte l : lengths) count[l & 15]++;
    count[0] = 0;
    uint32 n = 0;
    for (int k = 1; k < 16; k++) {
      n = 2 * (n + count[k]);
      limit[k] = std::min<uint32>(n << (15 - k), 0xFFFF);
      first[k] = first[k - 1] + count[k - 1];
    }
    sorted.assign(lengths.size(), 0);
    uint32 next[16];
    for (int k = 0; k < 16; k++) next[k] = first[k];
    for (size_t i = 0; i < lengths.size(); i++) {
      if (lengths[i] & 15) sorted[next[lengths[i] & 15]++] = uint32(i);
    }
  }

  uint32 decode(uint32 lookAhead, uint32& length) const {
    uint32 field = lookAhead & 0xFFFE;
    uint32 k = 1;
    while (k < 15 && field >= limit[k]) k++;
    length = k;
    uint32 pos = first[k] + ((field - limit[k - 1]) >> (16 - k));
    if (pos >= sorted.size()) pos = 0;
    return sorted[pos];
  }
};

// A complete code for `used` of the `size` symbols: leaves split at random.
std::vector<byte> completeLengths(std::mt19937& rng, int size, int used) {
  std::vector<int> depths = {0};
  while (int(depths.size()) < used) {
    size_t i = rng() % depths.size();
    if (depths[i] >= 15) continue;
    depths[i]++;
    depths.push_back(depths[i]);
  }
  std::vector<byte> lengths(size, 0);
  std::vector<int> symbols(size);
  for (int i = 0; i < size; i++) symbols[i] = i;
  std::shuffle(symbols.begin(), symbols.end(), rng);
  for (int i = 0; i < used; i++) lengths[symbols[i]] = byte(depths[i]);
  return lengths;
}

void expectSameAsPlain(const std::vector<byte>& lengths, const char* what) {
  DecodeTable table;
  buildFromLengths(table, lengths.data(), int(lengths.size()));
  PlainTable plain(lengths);
  for (uint32 v = 0; v < 0x10000; v++) {
    uint32 plainLength;
    uint32 decoded = table.decode(v);
    uint32 symbol = DecodeTable::symbolOf(decoded), length = DecodeTable::lengthOf(decoded);
    uint32 plainSymbol = plain.decode(v, plainLength);
    if (symbol != plainSymbol || length != plainLength) {
      FAIL() << what << ": look-ahead " << v << " gave symbol " << symbol << "/" << length << " bits, expected "
             << plainSymbol << "/" << plainLength;
    }
  }
}

TEST(DecodeTable, EveryLookAheadDecodesLikeTheComparisonSearch) {
  std::mt19937 rng(29);
  for (int size : {299, 60, 17, 28, 20}) {
    for (int round = 0; round < 12; round++) {
      int used = 2 + int(rng() % (size - 1));
      std::vector<byte> complete = completeLengths(rng, size, used);
      expectSameAsPlain(complete, "complete");

      std::vector<byte> incomplete = complete;
      for (int i = 0; i < 3; i++) incomplete[rng() % size] = 0;
      expectSameAsPlain(incomplete, "incomplete");

      std::vector<byte> overFull = complete;
      for (int i = 0; i < 3; i++) {
        byte& l = overFull[rng() % size];
        if (l > 1) l = byte(l - 1 - rng() % l / 2);
      }
      expectSameAsPlain(overFull, "over-full");

      std::vector<byte> anyBytes(size);
      for (byte& l : anyBytes) l = byte(rng());  // lengths above 15 count modulo 16
      expectSameAsPlain(anyBytes, "arbitrary bytes");
    }
  }
  expectSameAsPlain(std::vector<byte>(299, 0), "no codes");
  expectSameAsPlain(std::vector<byte>(299, 15), "all 15 bits");
}

TEST(DecodeTable, DegenerateCodes) {
  struct Case {
    const char* what;
    std::vector<byte> lengths;
    uint32 lookAhead;
    uint32 symbol;
    uint32 bits;
  };
  const Case cases[] = {
      {"no codes: symbol 0 after 15 bits", std::vector<byte>(20, 0), 0x1234, 0, 15},
      {"one 1-bit code, 0 bit", {0, 0, 0, 0, 0, 1, 0, 0}, 0x0000, 5, 1},
      // The other half has no code: 15 bits go, and the position lands on
      // an unfilled slot (symbol 0) or past the table (decodeNum[0]).
      {"one 1-bit code, 1 bit inside", {0, 0, 0, 0, 0, 1, 0, 0}, 0x8000, 0, 15},
      {"one 1-bit code, 1 bit outside", {0, 0, 0, 0, 0, 1, 0, 0}, 0xFFFF, 5, 15},
      {"complete code, all ones", {1, 2, 3, 3}, 0xFFFF, 3, 3},
      {"complete code, 110", {1, 2, 3, 3}, 0xC000, 2, 3},
      {"length bytes modulo 16", {0x11, 0x12, 0x13, 0x13}, 0x8000, 1, 2},
  };
  for (const Case& c : cases) {
    DecodeTable table;
    buildFromLengths(table, c.lengths.data(), int(c.lengths.size()));
    // Through a BitInput, at a bit position that is not byte aligned.
    BitInput input;
    uint32 bits = c.lookAhead << 3;
    input.buffer[0] = byte(bits >> 16);
    input.buffer[1] = byte(bits >> 8);
    input.buffer[2] = byte(bits);
    input.bitPos = 5;
    EXPECT_EQ(decodeSymbol(input, table), c.symbol) << c.what;
    EXPECT_EQ(uint32(input.bytePos * 8 + input.bitPos - 5), c.bits) << c.what;
  }
}

TEST(BitInput, PeeksFarPastTheBufferReadZeros) {
  BitInput input;
  memset(input.buffer, 0xFF, BitInput::kMaxInput + BitInput::kSpareBytes);
  input.bytePos = BitInput::kMaxInput + BitInput::kSpareBytes - 4;
  EXPECT_EQ(input.peekBits16(), 0xFFFFu);
  input.skipBits(9);
  EXPECT_EQ(input.peekBits16(), 0u);
}

}  // namespace
