// Round trips through the module's decoder: whatever the encoder writes, at
// any level, in any grouping of entries, must decode to the same bytes.
#include "vekpack/lz/lz_encoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "lz/round_trip.h"

namespace {

using lztest::Bytes;
using lztest::Decoder;
using lztest::expectSame;
using vekpack::LzEncoder;

struct Shape {
  const char* name;
  Bytes data;
};

std::vector<Shape> shapes() {
  Bytes mixed = lztest::text(300000, 7);
  Bytes bin = lztest::records(200000, 8);
  mixed.insert(mixed.end(), bin.begin(), bin.end());
  Bytes noise = lztest::randomBytes(100000, 9);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  Bytes more = lztest::text(200000, 10);
  mixed.insert(mixed.end(), more.begin(), more.end());
  return {
      {"empty", {}},
      {"one byte", {'x'}},
      {"tiny", lztest::Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'c', 'a', 'b'}},
      {"incompressible", lztest::randomBytes(300000, 1)},
      {"long run", Bytes(1500000, 0)},
      {"two-byte period",
       [] {
         Bytes b(70000);
         for (size_t i = 0; i < b.size(); i++) b[i] = i % 2 ? 0x55 : 0xAA;
         return b;
       }()},
      {"text", lztest::text(400000, 2)},
      {"records", lztest::records(400000, 3)},
      // Statistics that change along the way, so blocks get new tables.
      {"mixed", mixed},
  };
}

class LevelTest : public testing::TestWithParam<int> {};

TEST_P(LevelTest, EveryShapeRoundTripsAsItsOwnEntry) {
  LzEncoder encoder(GetParam());
  Decoder decoder;
  for (const Shape& s : shapes()) {
    Bytes packed = encoder.encodeEntry(s.data.data(), s.data.size(), false);
    expectSame(s.data, decoder.decode(packed, s.data.size(), false), s.name);
    if (s.data.size() >= 1000 && std::string(s.name) != "incompressible") {
      EXPECT_LT(packed.size(), s.data.size() / 2) << s.name;
    }
    if (std::string(s.name) == "incompressible") {
      EXPECT_LT(packed.size(), s.data.size() + s.data.size() / 50) << "random data grows little";
    }
  }
}

// Entries of one solid group refer back into earlier ones; a new group starts
// over. The decoder sees them in order with the matching solid flags.
TEST_P(LevelTest, SolidGroupsShareHistoryTablesAndDistances) {
  LzEncoder encoder(GetParam());
  Decoder decoder;
  Bytes base = lztest::text(150000, 20);
  Bytes edited = base;
  for (size_t i = 0; i < edited.size(); i += 9000) edited[i] = '#';
  Bytes small1 = lztest::text(300, 21);
  Bytes small2 = small1;
  small2[100] = '!';
  struct Step {
    const Bytes* data;
    bool solid;
  };
  const Step steps[] = {{&base, false},  {&edited, true},  {&small1, true},
                        {&small2, true}, {&small1, false}, {&base, true}};
  Bytes packedEdited;
  for (const Step& step : steps) {
    Bytes packed = encoder.encodeEntry(step.data->data(), step.data->size(), step.solid);
    expectSame(*step.data, decoder.decode(packed, step.data->size(), step.solid), "solid sequence");
    if (step.data == &edited) packedEdited = packed;
    if (step.data == &small2) {
      EXPECT_LT(packed.size(), 40u) << "a near copy of the previous entry, without new tables";
    }
  }
  Bytes alone = LzEncoder(GetParam()).encodeEntry(edited.data(), edited.size(), false);
  EXPECT_LT(packedEdited.size() * 10, alone.size()) << "the edited copy matches into the first entry";
}

// Data longer than the window: matches reach half a window back (where the
// largest length bonus applies) while the decoder's window wraps.
TEST_P(LevelTest, DataBeyondTheWindowRoundTrips) {
  Bytes data = lztest::editedCopies(2200000, 2, 30);
  Bytes run(300000, 7);
  data.insert(data.end(), run.begin(), run.end());
  LzEncoder encoder(GetParam());
  Bytes packed = encoder.encodeEntry(data.data(), data.size(), false);
  Decoder decoder;
  expectSame(data, decoder.decode(packed, data.size(), false), "beyond the window");
  EXPECT_LT(packed.size(), 2200000u + 2200000u / 10) << "the copies are found";
}

// Seven ordinary files (compiled and plain sources) on which solid streams
// from the tree match finder once went wrong near the end of the last entry;
// here in the order that showed it, solid and each on its own.
TEST_P(LevelTest, FixtureFilesRoundTripSolidAndAlone) {
  const char* names[] = {"1_instance_utils.cpython-312.pyc",
                         "2_request_helper.cpython-312.pyc",
                         "3_client.cpython-312.pyc",
                         "4_exceptions.py",
                         "5_storage_api.py",
                         "6___init__.py",
                         "7_datastore.py"};
  std::vector<Bytes> files;
  for (const char* name : names) {
    std::ifstream in(std::string(VEK_SOURCE_DIR) + "/tests/fixtures/solid-m3-crc/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (bool solid : {true, false}) {
    LzEncoder encoder(GetParam());
    Decoder decoder;
    for (size_t i = 0; i < files.size(); i++) {
      bool continueSolid = solid && i > 0;
      Bytes packed = encoder.encodeEntry(files[i].data(), files[i].size(), continueSolid);
      expectSame(files[i], decoder.decode(packed, files[i].size(), continueSolid),
                 std::string(names[i]) + (solid ? " (solid)" : ""));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelTest, testing::Range(1, 6));

// Feeding in pieces writes the same stream as one call, and the output can be
// taken while the entry is still being fed.
TEST(LzEncoderTest, StreamingMatchesOneShot) {
  Bytes data = lztest::text(700000, 40);
  Bytes oneShot = LzEncoder(3).encodeEntry(data.data(), data.size(), false);
  LzEncoder encoder(3);
  Bytes streamed;
  encoder.beginEntry(false);
  for (size_t at = 0, piece = 1; at < data.size(); piece = piece * 3 + 1) {
    size_t n = std::min(piece % 200000 + 1, data.size() - at);
    encoder.feed(data.data() + at, n);
    encoder.takeOutput(streamed);
    at += n;
  }
  encoder.finishEntry();
  encoder.takeOutput(streamed);
  EXPECT_EQ(oneShot, streamed);
  Decoder decoder;
  expectSame(data, decoder.decode(streamed, data.size(), false, 48), "packed input in small pieces");
}

}  // namespace
