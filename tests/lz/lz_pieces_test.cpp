// The encoder's building blocks where a fault would not show in a round trip
// of ordinary data: slot boundaries, code lengths under the limit, and the
// match finder across its position rebase and at the ends of solid entries.
#include <gtest/gtest.h>

#include <cmath>

#include "lz_test_data.h"
#include "vekpack/lz/huffman_builder.h"
#include "vekpack/lz/lz_symbols.h"
#include "vekpack/lz/match_finder.h"

namespace {

namespace lz = vekpack::lz;

// Every slot's first and last value map back to the slot, for all three
// slot kinds; the distance slots end exactly at the window size.
TEST(LzSymbolsTest, SlotsCoverTheirRanges) {
  for (uint32 s = 0; s < 28; s++) {
    uint32 base = lz::kLengthBase[s], bits = lz::kLengthExtraBits[s];
    EXPECT_EQ(s, lz::lengthSlot(base)) << s;
    EXPECT_EQ(s, lz::lengthSlot(base + (1u << bits) - 1)) << s;
  }
  for (uint32 s = 0; s < lz::kDistSymbols; s++) {
    uint32 base = lz::kDistSlots.base[s], bits = lz::kDistSlots.extraBits[s];
    EXPECT_EQ(s, lz::distSlot(base + 1)) << s;
    EXPECT_EQ(s, lz::distSlot(base + (1u << bits))) << s;
  }
  for (uint32 s = 0; s < 8; s++) {
    uint32 base = lz::kShortDistBase[s], bits = lz::kShortDistExtraBits[s];
    EXPECT_EQ(s, lz::shortDistSlot(base + 1)) << s;
    EXPECT_EQ(s, lz::shortDistSlot(base + (1u << bits))) << s;
  }
  struct Case {
    uint32 distance, bonus;
  };
  for (Case c : {Case{0x1FFF, 0}, {0x2000, 1}, {0x3FFFF, 1}, {0x40000, 2}}) {
    EXPECT_EQ(c.bonus, lz::lengthBonus(c.distance)) << c.distance;
  }
}

// Code lengths stay within the limit, form a complete prefix code, and cost
// no more than any other complete code within the limit would (checked
// against the unlimited Huffman cost where the limit does not bind).
TEST(HuffmanBuilderTest, LengthsAreCompleteAndLimited) {
  struct Case {
    const char* name;
    std::vector<uint32> freqs;
    int limit;
    uint64 expectedBits;  // 0: only check the limit and completeness
  };
  std::vector<uint32> fibonacci(30);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); i++) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<uint32> many(299, 0);
  for (size_t i = 0; i < many.size(); i += 2) many[i] = 1 + (i * 7919) % 1000;
  const Case cases[] = {
      {"two symbols", {5, 0, 9}, 15, 14},
      {"uniform four", {3, 3, 3, 3}, 15, 24},
      {"skewed", {1, 1, 2, 4}, 15, 1 * 3 + 1 * 3 + 2 * 2 + 4 * 1},
      {"fibonacci needs more than 15 bits", fibonacci, 15, 0},
      {"length code limit", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1000000}, 15, 0},
      {"main table", many, 15, 0},
  };
  for (const Case& c : cases) {
    int n = static_cast<int>(c.freqs.size());
    std::vector<byte> lengths(n);
    lz::buildCodeLengths(c.freqs.data(), n, c.limit, lengths.data());
    double kraft = 0;
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(c.freqs[i] == 0, lengths[i] == 0) << c.name << " symbol " << i;
      EXPECT_LE(lengths[i], c.limit) << c.name;
      if (lengths[i]) kraft += std::ldexp(1.0, -lengths[i]);
    }
    EXPECT_DOUBLE_EQ(1.0, kraft) << c.name;
    if (c.expectedBits) {
      EXPECT_EQ(c.expectedBits, lz::codedBits(c.freqs.data(), lengths.data(), n)) << c.name;
    }
  }
  // One used symbol still gets a code of one bit.
  uint32 one[5] = {0, 0, 7, 0, 0};
  byte lengths[5];
  lz::buildCodeLengths(one, 5, 15, lengths);
  EXPECT_EQ(1, lengths[2]);
}

// Canonical codes: by length, then by symbol, counting up from zero.
TEST(HuffmanBuilderTest, CanonicalCodesFollowLengthThenSymbol) {
  const byte lengths[6] = {3, 3, 3, 3, 2, 2};
  uint16 codes[6];
  lz::buildCanonicalCodes(lengths, 6, codes);
  const uint16 expected[6] = {0b100, 0b101, 0b110, 0b111, 0b00, 0b01};
  for (int i = 0; i < 6; i++) EXPECT_EQ(expected[i], codes[i]) << i;
}

// Every reported match is real and inside the window and the group, and
// moving all positions down (rebase) changes nothing the finder reports;
// for both kinds of index.
class MatchFinderTest : public testing::TestWithParam<bool> {};

TEST_P(MatchFinderTest, MatchesAreGenuineAcrossRebase) {
  // Over two windows of cheap repetition to get the positions past the
  // rebase point, then data with varied matches on both sides of it.
  lztest::Bytes block = lztest::randomBytes(4096, 49);
  lztest::Bytes data;
  while (data.size() < (8u << 20) - (512u << 10)) data.insert(data.end(), block.begin(), block.end());
  lztest::Bytes varied = lztest::editedCopies(256 << 10, 3, 50);
  data.insert(data.end(), varied.begin(), varied.end());
  lztest::Bytes tail = lztest::records(512 << 10, 51);
  data.insert(data.end(), tail.begin(), tail.end());
  lz::MatchFinder plain, rebasing;
  for (lz::MatchFinder* f : {&plain, &rebasing}) f->configure(16, 64, 16, GetParam());
  rebasing.setRebaseLimit(2 * lz::kWindowSize + (256 << 10));
  const size_t groupAt = (8u << 20) + (256u << 10);  // a new group part-way: nothing before it may be found
  size_t fed = 0, checked = 0;
  for (size_t pos = 0; pos < data.size(); pos++) {
    if (pos == groupAt) {
      plain.startGroup();
      rebasing.startGroup();
    }
    size_t want = std::min(data.size(), pos + 4096);
    if (pos < groupAt) want = std::min(want, groupAt);
    while (fed < want) {
      size_t n = std::min<size_t>(64 * 1024, want - fed);
      plain.append(data.data() + fed, n);
      rebasing.append(data.data() + fed, n);
      fed += n;
    }
    lz::Match a[lz::MatchFinder::kMaxMatches], b[lz::MatchFinder::kMaxMatches];
    uint32 shortA, shortB;
    int na = plain.findMatches(a, &shortA);
    int nb = rebasing.findMatches(b, &shortB);
    ASSERT_EQ(na, nb) << pos;
    ASSERT_EQ(shortA, shortB) << pos;
    size_t groupStart = pos >= groupAt ? groupAt : 0;
    for (int i = 0; i < na; i++) {
      ASSERT_EQ(a[i].length, b[i].length) << pos;
      ASSERT_EQ(a[i].distance, b[i].distance) << pos;
      ASSERT_LE(a[i].distance, lz::kMaxDistance);
      ASSERT_LE(a[i].distance, pos - groupStart) << pos;
      ASSERT_EQ(0, std::memcmp(&data[pos], &data[pos - a[i].distance], a[i].length)) << pos;
      checked++;
    }
    if (shortA) {
      ASSERT_EQ(0, std::memcmp(&data[pos], &data[pos - shortA], 2)) << pos;
    }
  }
  EXPECT_GT(checked, data.size() / 2);
  EXPECT_LT(rebasing.position(), plain.position()) << "the positions were moved down";
}

// Solid entries end with searches close to the data end, where fewer bytes
// than the search looks at are known; the data goes on when the next entry
// is appended. Whatever the searches saw then, every later match is real.
TEST_P(MatchFinderTest, MatchesStayGenuineWhenSearchesReachTheDataEnd) {
  // Text with many long repeats, so that tree walks go deep.
  lztest::Bytes data = lztest::text(300000, 60);
  lztest::Random r(61);
  lz::MatchFinder finder;
  finder.configure(32, 128, 16, GetParam());
  size_t fed = 0, pos = 0, checked = 0;
  while (fed < data.size()) {
    // Entries from a few bytes to a few thousand, each searched to its end.
    size_t n = std::min<size_t>(data.size() - fed, r.below(8) == 0 ? 1 + r.below(40) : 1 + r.below(4000));
    finder.append(data.data() + fed, n);
    fed += n;
    for (; pos < fed; pos++) {
      lz::Match m[lz::MatchFinder::kMaxMatches];
      uint32 shortDistance;
      int count = finder.findMatches(m, &shortDistance);
      for (int i = 0; i < count; i++) {
        ASSERT_LE(pos + m[i].length, fed) << pos;
        ASSERT_EQ(0, std::memcmp(&data[pos], &data[pos - m[i].distance], m[i].length))
            << "position " << pos << ", distance " << m[i].distance << ", length " << m[i].length;
        checked++;
      }
    }
  }
  EXPECT_GT(checked, data.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Index, MatchFinderTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Tree" : "Chain"; });

}  // namespace
