// Round-trip helpers shared by the encoder tests: a decoder that reads
// entries in order with one Unpacker, and a comparison that does not print
// megabytes on failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lz/lz_test_data.h"
#include "unpack/unpacker.h"

namespace lztest {

// Both encoders write unpack version 29.
constexpr int kRoundTripVersion = 29;

// Decodes entries in order with one Unpacker, as the extraction driver does.
class Decoder {
 public:
  Decoder() : unpacker(io) { unpacker.init(); }
  // piece: the largest read the input hands out at a time.
  Bytes decode(const Bytes& packed, size_t size, bool solid, int piece = 1 << 30) {
    io.setInput(packed, piece);
    unpacker.setUnpackedSize(static_cast<int64>(size));
    unpacker.unpack(kRoundTripVersion, solid);
    return io.output;
  }

 private:
  MemoryIO io;
  Unpacker unpacker;
};

inline void expectSame(const Bytes& expected, const Bytes& actual, const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin());
  EXPECT_TRUE(diff.first == expected.end()) << what << ": first difference at byte " << (diff.first - expected.begin());
}

}  // namespace lztest
