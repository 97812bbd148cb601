// The coder choice of vekpack's pack hook: LZ only below the best level; at
// the best level the smaller of PPMd and LZ per entry, with solid groups that
// go from PPMd to LZ but never back. Every entry is decoded as the builder
// would store it (solid after the first of a group).
#include "vekpack/compress_hook.h"

#include <gtest/gtest.h>

#include "lz/lz_test_data.h"
#include "unpack/unpacker.h"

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

TEST(CompressHook, BestLevelTakesTheSmallerCoderPerEntry) {
  Bytes text = lztest::text(200000, 1);
  Bytes noise = lztest::randomBytes(100000, 2);
  packAndDecode(5, {
                       {text, false, Coder::Ppm},
                       {noise, false, Coder::Lz},
                       {text, false, Coder::Ppm},
                   });
}

TEST(CompressHook, SolidGroupSwitchesFromPpmToLzOnly) {
  Bytes text = lztest::text(150000, 3);
  Bytes moreText = lztest::text(100000, 4);
  Bytes noise = lztest::randomBytes(80000, 5);
  packAndDecode(5, {
                       {text, false, Coder::Ppm},
                       {moreText, true, Coder::Ppm},
                       {noise, true, Coder::Lz},       // LZ starting its own history
                       {text, true, Coder::Lz},        // the group stays LZ
                       {moreText, false, Coder::Ppm},  // a new group chooses again
                       {noise, true, Coder::Lz},
                   });
}

TEST(CompressHook, LowerLevelsUseLzOnly) {
  Bytes text = lztest::text(100000, 6);
  packAndDecode(4, {{text, false, Coder::Lz}, {text, true, Coder::Lz}});
}

}  // namespace
