// The seven standard filters on small blocks, with the edge cases of each:
// what they change, where their output lies, and the sizes they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

using namespace vm;

namespace {

struct Result {
  std::vector<byte> output;
  uint32 pos;
};

// Loads `block` at address 0, sets the fixed words as a run does (block
// length, position 0) and runs standard filter `filter`.
Result runStandard(FilterVM& m, uint32 filter, const std::vector<byte>& block, uint32 r0 = 0, uint32 r1 = 0,
                   uint32 r6 = 0, uint32 size = 0) {
  m.ensureMemory();
  std::memset(m.mem(), 0xCC, kGlobalAreaStart);
  std::memcpy(m.mem(), block.data(), block.size());
  if (size == 0) size = uint32(block.size());
  std::memset(m.registers, 0, sizeof m.registers);
  m.registers[0] = r0;
  m.registers[1] = r1;
  m.registers[4] = size;
  m.registers[6] = r6;
  store32le(m.mem() + kGlobalAreaStart + kGlobalBlockLength, size);
  store32le(m.mem() + kGlobalAreaStart + kGlobalOutputPos, 0);
  runStandardFilter(m, filter);
  // Where the output lies, bounded as a run bounds it.
  uint32 pos = load32le(m.mem() + kGlobalAreaStart + kGlobalOutputPos) & kMemoryMask;
  uint32 outSize = load32le(m.mem() + kGlobalAreaStart + kGlobalBlockLength) & kMemoryMask;
  if (pos + outSize >= kMemorySize) pos = outSize = 0;
  const byte* p = m.mem() + pos;
  return {std::vector<byte>(p, p + std::min<uint32>(outSize, 64)), pos};
}

// IA-64 bundle bit fields, as the filter reads them.
uint32 field(const byte* p, uint32 bit, uint32 n) { return (load32le(p + bit / 8) >> (bit & 7)) & ((1u << n) - 1); }
void setField(byte* p, uint32 bit, uint32 n, uint32 v) {
  uint32 w = load32le(p + bit / 8);
  uint32 mask = ((1u << n) - 1) << (bit & 7);
  store32le(p + bit / 8, (w & ~mask) | ((v << (bit & 7)) & mask));
}

TEST(StandardFilters, SmallBlocks) {
  struct Case {
    const char* what;
    uint32 filter;
    std::vector<byte> in;
    uint32 r0, r1, r6;
    std::vector<byte> out;
    uint32 pos;
  };
  const Case cases[] = {
      {"call to the next instruction", X86Call, {0xE8, 0, 0, 0, 0}, 0, 0, 0, {0xE8, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {"negative that becomes non-negative",
       X86Call,
       {0xE8, 0xFF, 0xFF, 0xFF, 0xFF},
       0,
       0,
       0,
       {0xE8, 0xFF, 0xFF, 0xFF, 0x00},
       0},
      {"negative that stays negative",
       X86Call,
       {0xE8, 0xFE, 0xFF, 0xFF, 0xFF},
       0,
       0,
       0,
       {0xE8, 0xFE, 0xFF, 0xFF, 0xFF},
       0},
      {"16 MiB and above stays", X86Call, {0xE8, 0, 0, 0, 1}, 0, 0, 0, {0xE8, 0, 0, 0, 1}, 0},
      {"R6 is the block's offset", X86Call, {0xE8, 0x00, 0x02, 0, 0}, 0, 0, 0x100, {0xE8, 0xFF, 0x00, 0, 0}, 0},
      {"calls only: E9 stays", X86Call, {0xE9, 0, 0, 0, 0}, 0, 0, 0, {0xE9, 0, 0, 0, 0}, 0},
      {"calls and jumps: E9 converts", X86CallJump, {0xE9, 0, 0, 0, 0}, 0, 0, 0, {0xE9, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {"E8 in the last four bytes stays",
       X86CallJump,
       {0x90, 0x90, 0xE8, 0, 0, 0},
       0,
       0,
       0,
       {0x90, 0x90, 0xE8, 0, 0, 0},
       0},
      {"an E8 inside an operand is skipped",
       X86CallJump,
       {0xE8, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0},
       0,
       0,
       0,
       {0xE8, 0xE7, 0, 0, 0, 0, 0, 0, 0, 0},
       0},
      {"calls only, past the first eight bytes",
       X86Call,
       {0xE9, 0, 0, 0, 0, 0x90, 0x90, 0x90, 0x90, 0xE8, 0, 0, 0, 0, 0x90, 0x90},
       0,
       0,
       0,
       {0xE9, 0, 0, 0, 0, 0x90, 0x90, 0x90, 0x90, 0xE8, 0xF6, 0xFF, 0xFF, 0xFF, 0x90, 0x90},
       0},
      {"calls and jumps, past the first eight bytes",
       X86CallJump,
       {0xE9, 0, 0, 0, 0, 0x90, 0x90, 0x90, 0x90, 0xE8, 0, 0, 0, 0, 0x90, 0x90},
       0,
       0,
       0,
       {0xE9, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x90, 0x90, 0x90, 0xE8, 0xF6, 0xFF, 0xFF, 0xFF, 0x90, 0x90},
       0},
      {"delta, one channel", Delta, {1, 1, 1}, 1, 0, 0, {0xFF, 0xFE, 0xFD}, 3},
      {"delta, two channels", Delta, {1, 2, 3, 4}, 2, 0, 0, {0xFF, 0xFD, 0xFD, 0xF9}, 4},
      {"delta, no channels: output position moves anyway", Delta, {5, 6}, 0, 0, 0, {0xCC, 0xCC}, 2},
      {"rgb, upper row out of reach", Rgb, {1, 2, 3, 4, 5, 6}, 3 + 100, 6, 0, {0xFF, 0xFD, 0xFB, 0xFD, 0xF9, 0xF5}, 6},
      {"rgb, green added to red and blue",
       Rgb,
       {1, 2, 3, 4, 5, 6},
       3 + 100,
       0,
       0,
       {0xFC, 0xFD, 0xF8, 0xF6, 0xF9, 0xEE},
       6},
      // Width 6: from byte 9 on, each byte has its upper (i - 6) and
      // upper-left (i - 9) neighbours, and the predictor picks among them.
      {"rgb, predicted from the upper neighbours",
       Rgb,
       {10, 200, 30, 1, 2, 3, 4, 5, 6, 7, 100, 9, 50, 60, 70},
       9,
       15,
       0,
       {0xF6, 0xFD, 0x9C, 0x2E, 0xF9, 0x93, 0x10, 0xF4, 0x61, 0x0F, 0xEE, 0x25, 0x0D, 0xE7, 0xDF},
       15},
      {"audio, coefficients start at zero", Audio, {3, 1}, 1, 0, 0, {0xFD, 0xFC}, 2},
      {"capitals", Capitals, {2, 0x61, 2, 2, 0x62}, 0, 0, 0, {0x41, 2, 0x62}, 5},
      {"capitals, a 2 at the end takes the first output byte", Capitals, {0x63, 2}, 0, 0, 0, {0x63, 0x43}, 2},
      {"unknown number does nothing", 9, {1, 2, 3}, 0, 0, 0, {1, 2, 3}, 0},
  };
  FilterVM m;
  for (const Case& c : cases) {
    Result r = runStandard(m, c.filter, c.in, c.r0, c.r1, c.r6);
    EXPECT_EQ(r.output, c.out) << c.what;
    EXPECT_EQ(r.pos, c.pos) << c.what;
  }
}

TEST(StandardFilters, SizeLimits) {
  // One byte below each limit is filtered, the limit itself is not.
  struct Case {
    uint32 filter;
    uint32 limit;
  };
  const Case cases[] = {{X86Call, 0x3C000}, {X86CallJump, 0x3C000}, {Delta, 0x1E000}, {Capitals, 0x1E000}};
  FilterVM m;
  for (const Case& c : cases) {
    for (uint32 size : {c.limit - 1, c.limit}) {
      std::vector<byte> block = {0xE8, 0, 0, 0, 0, 2, 0x61};
      Result r = runStandard(m, c.filter, block, 1, 0, 0, size);
      bool filtered = size < c.limit;
      switch (c.filter) {
        case X86Call:
        case X86CallJump:
          EXPECT_EQ(r.output[1], filtered ? 0xFF : 0x00) << c.filter << " " << size;
          break;
        case Delta:
          EXPECT_EQ(r.pos, size) << size;  // moved in both cases
          if (filtered) {
            EXPECT_EQ(r.output[0], 0x18) << size;
          }
          break;
        case Capitals:
          EXPECT_EQ(r.pos, filtered ? size : 0u) << size;
          break;
      }
    }
  }
}

TEST(StandardFilters, Ia64BranchTargets) {
  // Template 0x10 marks slot 2 only; its target field changes when the
  // opcode field is 5. The second bundle's template 0 has no slot.
  std::vector<byte> block(48, 0);
  block[0] = 0x10;
  const uint32 s = 41 * 2 + 5;
  setField(block.data(), s + 37, 4, 5);
  setField(block.data(), s + 13, 20, 0x12345);
  setField(block.data(), 16 * 8 + s + 37, 4, 5);
  setField(block.data(), 16 * 8 + s + 13, 20, 0x12345);
  // A slot-1 field that is not marked must stay.
  setField(block.data(), 41 + 5 + 37, 4, 5);
  setField(block.data(), 41 + 5 + 13, 20, 0x11111);
  FilterVM m;
  runStandard(m, Ia64Branch, block, 0, 0, 0x20);  // bundle number 2
  const byte* p = m.mem();
  EXPECT_EQ(field(p, s + 13, 20), 0x12343u);
  EXPECT_EQ(field(p, s + 37, 4), 5u);
  EXPECT_EQ(field(p, 41 + 5 + 13, 20), 0x11111u);
  EXPECT_EQ(field(p, 16 * 8 + s + 13, 20), 0x12345u);
  EXPECT_EQ(p[0], 0x10);
}

TEST(StandardFilters, HostileParametersStayInsideTheMemory) {
  // Huge or negative sizes, channel counts and positions: nothing is read or
  // written outside the memory (ASan watches), and nothing spins for ever.
  const uint32 values[] = {0, 1, 3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x1DFFF, 0x3BFFF};
  FilterVM m;
  std::vector<byte> block(64, 2);
  for (uint32 filter = X86Call; filter <= Capitals; filter++) {
    for (uint32 r0 : values) {
      for (uint32 size : {0x1DFFFu, 5u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
        runStandard(m, filter, block, r0, r0, r0, size);
      }
    }
  }
}

}  // namespace
