// The coder choice of vekpack's pack hook: LZ only below the best level; at
// the best level PPMd only where it saves a quarter of LZ's size and 4 KiB,
// with solid groups that go from PPMd to LZ but never back. Every entry is
// decoded as the builder would store it (solid after the first of a group).
#include "vekpack/compress_hook.h"

#include <gtest/gtest.h>

#include "lz/lz_test_data.h"
#include "support/temp_dir.h"
#include "unpack/unpacker.h"
#include "vekpack/lz/lz_encoder.h"
#include "vekpack/ppm/ppm_encoder.h"

namespace {

using lztest::Bytes;
using vekpack::CompressHook;
using Coder = CompressHook::Coder;

struct Step {
  Bytes data;
  bool continueSolid;
  Coder expected;
};

void packAndDecode(int level, const std::vector<Step>& steps) {
  CompressHook hook(level);
  lztest::MemoryIO io;
  Unpacker unpacker(io);
  unpacker.init();
  for (size_t i = 0; i < steps.size(); i++) {
    const Step& s = steps[i];
    Bytes packed = hook.pack(s.data, s.continueSolid);
    EXPECT_EQ(hook.lastCoder(), s.expected) << "entry " << i;
    EXPECT_EQ(hook.method(), 0x30 + level);
    io.setInput(packed);
    unpacker.setUnpackedSize(int64(s.data.size()));
    unpacker.unpack(hook.unpackVersion(), s.continueSolid);
    EXPECT_EQ(io.output, s.data) << "entry " << i;
  }
}

TEST(CompressHook, PpmPaysOnlyForAQuarterAndFourKiB) {
  struct Case {
    size_t ppm, lz;
    bool pays;
  } cases[] = {
      {75000, 100000, true},   // exactly a quarter
      {75001, 100000, false},  // just short of it
      {50000, 100000, true},   // half
      {99000, 100000, false},  // smaller, but not by enough to pay for decoding
      {12288, 16384, true},    // a quarter and 4 KiB
      {12289, 16384, false},   // a quarter, 1 byte short of 4 KiB
      {3000, 7000, false},     // more than half, but under 4 KiB
      {100000, 90000, false},  // larger
  };
  for (const Case& c : cases) EXPECT_EQ(CompressHook::ppmPays(c.ppm, c.lz), c.pays) << c.ppm << " vs " << c.lz;
}

TEST(CompressHook, BestLevelTakesPpmWhereItPays) {
  Bytes chain = lztest::wordChain(200000, 1);
  Bytes noise = lztest::randomBytes(100000, 2);
  // Text PPMd packs smaller, but by less than a quarter: LZ, which decodes
  // many times faster.
  Bytes text = lztest::text(200000, 3);
  size_t viaPpm = vekpack::PpmEncoder().encodeEntry(text.data(), text.size(), false).size();
  size_t viaLz = vekpack::LzEncoder(5).encodeEntry(text.data(), text.size(), false).size();
  ASSERT_LT(viaPpm, viaLz);
  ASSERT_FALSE(CompressHook::ppmPays(viaPpm, viaLz));
  packAndDecode(5, {
                       {chain, false, Coder::Ppm},
                       {noise, false, Coder::Lz},
                       {text, false, Coder::Lz},
                       {chain, false, Coder::Ppm},
                       {Bytes(chain.begin(), chain.begin() + 3000), false, Coder::Lz},  // saves under 4 KiB
                   });
}

// Packed bytes past a spool's memory go to its file, PPMd's beside LZ's at
// level 5: the output is the one packing in memory gives, the winner's file
// becomes the entry's, and both files are gone with their spools.
TEST(CompressHook, SpooledOutputIsTheSameAsInMemory) {
  TempDir temp;
  Bytes text = lztest::text(3 << 20, 4);
  for (int level : {3, 5}) {
    SCOPED_TRACE(level);
    CompressHook inMemory(level), spooled(level);
    // Whichever coder is smaller, so that PPMd wins on this text.
    inMemory.setPpmRule(0, 1);
    spooled.setPpmRule(0, 1);
    Bytes expected = inMemory.pack(text, false);
    ASSERT_GT(expected.size(), vekpack::Spool::kMemoryLimit);
    vekpack::MemorySource source(text);
    {
      vekpack::Spool out(temp.name("entry.spool"));
      ASSERT_TRUE(spooled.pack(source, false, out));
      EXPECT_EQ(spooled.lastCoder(), level == 5 ? Coder::Ppm : Coder::Lz);
      EXPECT_EQ(out.inMemory(), nullptr);
      EXPECT_TRUE(out.ok());
      EXPECT_EQ(out.toBytes(), expected);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
}

TEST(CompressHook, SolidGroupSwitchesFromPpmToLzOnly) {
  // Two entries of one word chain: the second continues the first's model.
  Bytes whole = lztest::wordChain(350000, 3);
  Bytes chain(whole.begin(), whole.begin() + 200000), moreChain(whole.begin() + 200000, whole.end());
  Bytes noise = lztest::randomBytes(80000, 5);
  packAndDecode(5, {
                       {chain, false, Coder::Ppm},
                       {moreChain, true, Coder::Ppm},
                       {noise, true, Coder::Lz},        // LZ starting its own history
                       {chain, true, Coder::Lz},        // the group stays LZ
                       {moreChain, false, Coder::Ppm},  // a new group chooses again
                       {noise, true, Coder::Lz},
                   });
}

TEST(CompressHook, LowerLevelsUseLzOnly) {
  Bytes text = lztest::text(100000, 6);
  packAndDecode(4, {{text, false, Coder::Lz}, {text, true, Coder::Lz}});
}

}  // namespace
