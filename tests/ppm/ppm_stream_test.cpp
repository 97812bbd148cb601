// PPMd blocks in the Unpacker: the control codes after the escape byte, a
// block that switches to another block, and damaged or cut streams, which
// must end decoding cleanly and never leave the buffers (run under ASan).
#include <gtest/gtest.h>

#include <string>

#include "lz/lz_test_data.h"
#include "platform/crc32.h"
#include "unpack/lz_stream_writer.h"
#include "unpack/unpacker.h"
#include "vekpack/ppm/ppm_encoder.h"

namespace {

using lztest::Bytes;
using vekpack::PpmEncoder;

constexpr byte kEsc = 0x7E;  // '~'

Bytes symbols(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(byte(v));
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string decode(const Bytes& packed, int64 size) {
  lztest::MemoryIO io;
  io.setInput(packed);
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(size);
  unpacker.unpack(29, false);
  return std::string(io.output.begin(), io.output.end());
}

TEST(PpmStream, ControlCodes) {
  struct Case {
    const char* what;
    Bytes symbols;
    std::string expected;
  };
  std::string yz287;
  for (int i = 0; i < 287; i++) yz287 += i % 2 ? 'z' : 'y';
  std::string farMatch = "abcd";
  for (int i = 0; i < 32; i++) farMatch += farMatch[farMatch.size() - 3];
  const Case cases[] = {
      {"escape then 1 is the escape byte", symbols({'a', 'b', kEsc, 1, 'c', kEsc, 2}), "ab~c"},
      {"escape then a value that is no code", symbols({'a', kEsc, 6, kEsc, kEsc, kEsc, 255, kEsc, 2}), "a~~~"},
      {"match: 287 bytes from distance 2", symbols({'x', 'y', 'z', kEsc, 4, 0, 0, 0, 0xFF, kEsc, 2}), "xyz" + yz287},
      {"match: distance bytes most significant first", symbols({'a', 'b', 'c', 'd', kEsc, 4, 0, 0, 1, 0, 'e', kEsc, 2}),
       farMatch + "e"},
      {"run: 4 bytes from distance 1", symbols({'q', kEsc, 5, 0, kEsc, 2}), "qqqqq"},
      {"run of 259", symbols({'r', kEsc, 5, 255, kEsc, 2}), std::string(260, 'r')},
      {"end of entry ignores what follows", symbols({'a', 'b', kEsc, 2, 'c', 'd'}), "ab"},
  };
  for (const Case& c : cases) {
    PpmEncoder encoder(6, 1);
    Bytes packed = encoder.encodeSymbols(c.symbols.data(), c.symbols.size(), false, kEsc);
    EXPECT_EQ(decode(packed, 10000), c.expected) << c.what;
  }
}

TEST(PpmStream, EscapeZeroStartsTheNextBlock) {
  // To another PPMd block that continues the model...
  PpmEncoder encoder(6, 1);
  Bytes first = symbols({'a', 'b', kEsc, 0});
  Bytes second = symbols({'c', 'd', kEsc, 2});
  Bytes packed = encoder.encodeSymbols(first.data(), first.size(), false, kEsc);
  packed = packed + encoder.encodeSymbols(second.data(), second.size(), true);
  EXPECT_EQ(decode(packed, 100), "abcd");

  // ...or to an LZ block, which may copy from the PPMd output.
  PpmEncoder again(6, 1);
  unpack_test::LzStreamWriter lz;
  lz.expected = "ab";
  lz.header();
  lz.literals("xy");
  lz.match(4, 4);
  lz.endEntry(true);
  Bytes lzBytes = lz.takeEntry();
  Bytes mixed = again.encodeSymbols(first.data(), first.size(), false, kEsc) + lzBytes;
  EXPECT_EQ(decode(mixed, 100), "abxyabxy");
}

TEST(PpmStream, DamagedAndCutStreamsEndCleanly) {
  Bytes data = lztest::text(60000, 21);
  PpmEncoder encoder(8, 1);
  Bytes packed = encoder.encodeEntry(data.data(), data.size(), false);
  std::string original(data.begin(), data.end());
  lztest::Random random(5);
  for (int round = 0; round < 40; round++) {
    Bytes broken = packed;
    if (round % 2 == 0) {
      broken.resize(3 + random.below(uint32(packed.size() - 3)));
    } else {
      for (int flips = 0; flips < 3; flips++)
        broken[4 + random.below(uint32(broken.size() - 4))] ^= byte(1 + random.below(255));
    }
    std::string out = decode(broken, int64(data.size()));
    ASSERT_LE(out.size(), data.size()) << round;
  }
  // Garbage after a header that starts a model, at several orders and sizes.
  for (int round = 0; round < 20; round++) {
    Bytes garbage = lztest::randomBytes(4000, 100 + round);
    garbage[0] = byte(0xA0 | (1 + random.below(31)));
    garbage[1] = byte(random.below(3));
    ASSERT_LE(decode(garbage, 50000).size(), 50000u) << round;
  }
}

TEST(PpmStream, SolidEntryAfterADamagedOneDecodesNothingUntilAReset) {
  // A model left in the middle of a symbol is not continued.
  Bytes data = lztest::text(20000, 3);
  PpmEncoder encoder(6, 1);
  Bytes first = encoder.encodeEntry(data.data(), data.size(), false);
  Bytes next = encoder.encodeEntry(data.data(), 1000, true);
  lztest::MemoryIO io;
  Unpacker unpacker(io);
  unpacker.init();
  // Decoding fails inside the first entry: its counts do not fit the model.
  Bytes broken = first;
  for (size_t i = 8; i < broken.size(); i++) broken[i] = 0xFF;
  io.setInput(broken);
  unpacker.setUnpackedSize(int64(data.size()));
  unpacker.unpack(29, false);
  EXPECT_LT(io.output.size(), data.size());
  io.setInput(next);
  unpacker.setUnpackedSize(1000);
  unpacker.unpack(29, true);
  EXPECT_TRUE(io.output.empty());
  // The next model start decodes again.
  io.setInput(first);
  unpacker.setUnpackedSize(int64(data.size()));
  unpacker.unpack(29, false);
  EXPECT_EQ(io.output, data);
}

TEST(PpmStream, EncodingIsPinned) {
  // Encoder and decoder share the model, so a changed model rule still
  // round-trips but no longer reads streams of other encoders. This pins the
  // packed form of one input; change it only with a change of the format.
  Bytes data = lztest::text(100000, 42);
  Bytes binary = lztest::records(30000, 43);
  data.insert(data.end(), binary.begin(), binary.end());
  PpmEncoder encoder(6, 1);
  Bytes packed = encoder.encodeEntry(data.data(), data.size(), false);
  EXPECT_EQ(packed.size(), 17918u);
  EXPECT_EQ(~crc32(0xFFFFFFFF, packed.data(), packed.size()), 507537947u);
}

}  // namespace
