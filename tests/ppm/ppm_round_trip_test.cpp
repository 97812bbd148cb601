// Round trips through the module's decoder: whatever the PPMd encoder writes,
// in any grouping of entries and with any order and heap, must decode to the
// same bytes.
#include "vekpack/ppm/ppm_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "lz/round_trip.h"
#include "vekpack/lz/lz_encoder.h"

namespace {

using lztest::Bytes;
using lztest::Decoder;
using vekpack::PpmEncoder;

Bytes textWithEscapes(size_t n, uint64 seed) {
  // Text sprinkled with every byte value, control codes included, so that
  // whatever escape byte the encoder picks appears as a literal.
  Bytes b = lztest::text(n, seed);
  for (size_t i = 0; i < b.size(); i += 97) b[i] = static_cast<byte>(i / 97);
  return b;
}

struct Shape {
  const char* name;
  Bytes data;
};

std::vector<Shape> shapes() {
  return {
      {"empty", {}},
      {"one byte", {'x'}},
      {"tiny", Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'c', 'a', 'b'}},
      {"every byte value",
       [] {
         Bytes b(256 * 3);
         for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<byte>(i * 7);
         return b;
       }()},
      {"incompressible", lztest::randomBytes(200000, 1)},
      {"long run", Bytes(300000, 0)},
      {"text", lztest::text(400000, 2)},
      {"text with escapes", textWithEscapes(200000, 4)},
      {"records", lztest::records(300000, 3)},
  };
}

TEST(PpmRoundTrip, ShapesAtSeveralOrders) {
  for (int order : {2, 6, 16, 64}) {
    for (const Shape& s : shapes()) {
      PpmEncoder encoder(order, 8);
      Bytes packed = encoder.encodeEntry(s.data.data(), s.data.size(), false);
      Decoder d;
      EXPECT_EQ(d.decode(packed, s.data.size(), false), s.data) << s.name << " order " << order;
    }
  }
}

TEST(PpmRoundTrip, SmallHeapRestartsOnBothSides) {
  // 2 MB of varied text through a 1 MiB heap: the model fills up and starts
  // over many times; the decoder must restart at the same byte.
  Bytes data = lztest::text(1 << 21, 11);
  Bytes noise = lztest::randomBytes(300000, 12);
  data.insert(data.begin() + 500000, noise.begin(), noise.end());
  for (int order : {4, 16}) {
    PpmEncoder encoder(order, 1);
    Bytes packed = encoder.encodeEntry(data.data(), data.size(), false);
    EXPECT_EQ(encoder.heapMb(), 1u);
    Decoder d;
    // Small input pieces also move the range decoder across refills.
    EXPECT_EQ(d.decode(packed, data.size(), false, 1000), data) << order;
  }
}

TEST(PpmRoundTrip, SolidGroupContinuesTheModel) {
  Bytes a = lztest::text(100000, 5), b = lztest::text(100000, 5), c = lztest::records(50000, 6);
  PpmEncoder encoder(8, 16);
  Bytes pa = encoder.encodeEntry(a.data(), a.size(), false);
  Bytes pb = encoder.encodeEntry(b.data(), b.size(), true);
  Bytes pe = encoder.encodeEntry(nullptr, 0, true);
  Bytes pc = encoder.encodeEntry(c.data(), c.size(), true);
  // b repeats a: the continued model has seen its contexts.
  EXPECT_LT(pb.size(), pa.size() * 9 / 10);
  Decoder d;
  EXPECT_EQ(d.decode(pa, a.size(), false), a);
  EXPECT_EQ(d.decode(pb, b.size(), true), b);
  EXPECT_EQ(d.decode(pe, 0, true), Bytes());
  EXPECT_EQ(d.decode(pc, c.size(), true), c);
  // A new group after resetGroup is a non-solid entry of its own.
  encoder.resetGroup();
  Bytes pa2 = encoder.encodeEntry(a.data(), a.size(), true);
  EXPECT_EQ(pa2, pa);
  EXPECT_EQ(d.decode(pa2, a.size(), false), a);
}

TEST(PpmRoundTrip, GroupOutgrowingItsHeapStartsALargerModel) {
  Bytes small = lztest::text(1000, 7), big = lztest::text(600000, 8);
  PpmEncoder encoder(8, 64);
  Bytes p1 = encoder.encodeEntry(small.data(), small.size(), false);
  EXPECT_EQ(encoder.heapMb(), 1u);
  Bytes p2 = encoder.encodeEntry(big.data(), big.size(), true);
  EXPECT_GT(encoder.heapMb(), 1u);
  Decoder d;
  EXPECT_EQ(d.decode(p1, small.size(), false), small);
  EXPECT_EQ(d.decode(p2, big.size(), true), big);
}

TEST(PpmRoundTrip, LzEntryAfterPpmEntriesInOneSolidGroup) {
  // A solid group may go on with LZ after PPMd entries: the LZ entry starts
  // its own history (it reads a table header, since no LZ tables are in
  // force) while the decoder's window position carries on.
  Bytes a = lztest::text(70000, 1), b = lztest::records(90000, 2), c = lztest::text(5000, 3);
  PpmEncoder ppm(6, 4);
  vekpack::LzEncoder lz(vekpack::LzEncoder::kBestLevel);
  Bytes pa = ppm.encodeEntry(a.data(), a.size(), false);
  Bytes pb = lz.encodeEntry(b.data(), b.size(), false);
  Bytes pc = lz.encodeEntry(c.data(), c.size(), true);
  Decoder d;
  EXPECT_EQ(d.decode(pa, a.size(), false), a);
  EXPECT_EQ(d.decode(pb, b.size(), true), b);
  EXPECT_EQ(d.decode(pc, c.size(), true), c);
}

}  // namespace
