// The encoder's x86 filter: its byte code (recognised by the decoder, and a
// working program when interpreted), the operand transform as the exact
// inverse of the decoder's, and whole streams with filtered blocks through
// the module's decoder.
#include "vekpack/lz/x86_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lz/round_trip.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"
#include "unpack/unpacker.h"
#include "vekpack/lz/lz_encoder.h"

namespace {

using lztest::Bytes;
using lztest::Decoder;
using lztest::expectSame;
using vekpack::LzEncoder;
using namespace vekpack::lz;

// Code-like bytes: short instructions, calls (E8) and jumps (E9) to a few
// hundred targets with operands relative to the next instruction.
Bytes x86Code(size_t n, uint64 seed) {
  static const std::vector<std::vector<byte>> plain = {
      {0x48, 0x89, 0xC7},
      {0x8B, 0x45, 0xF8},
      {0x90},
      {0x31, 0xC0},
      {0x48, 0x83, 0xEC, 0x08},
      {0xC3},
      {0x55},
      {0x5D},
      {0x85, 0xC0},
      {0x74, 0x05},
      {0x48, 0x8D, 0x3D, 0x10, 0x20, 0x00, 0x00},
  };
  lztest::Random r(seed);
  std::vector<uint32> targets;
  for (int i = 0; i < 300; i++) targets.push_back(r.below(uint32(n) + 1));
  Bytes b;
  while (b.size() < n) {
    if (r.below(5) == 0) {
      uint32 target = targets[r.below(300)];
      byte op = r.below(4) == 0 ? 0xE9 : 0xE8;
      uint32 rel = target - uint32(b.size() + 5);
      b.push_back(op);
      for (int i = 0; i < 4; i++) b.push_back(byte(rel >> (8 * i)));
    } else {
      const std::vector<byte>& ins = plain[r.below(uint32(plain.size()))];
      b.insert(b.end(), ins.begin(), ins.end());
    }
  }
  b.resize(n);
  return b;
}

// Up to `limit` bytes of this test program's machine code (the .text
// section of its ELF file); empty where that cannot be read.
Bytes ownCode(size_t limit) {
  FILE* f = std::fopen("/proc/self/exe", "rb");
  if (!f) return {};
  Bytes file;
  byte buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.insert(file.end(), buffer, buffer + n);
  std::fclose(f);
  auto get = [&](size_t at, int bytes) -> uint64 {
    uint64 v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | (at + i < file.size() ? file[at + i] : 0);
    return v;
  };
  if (file.size() < 64 || std::memcmp(file.data(),
                                      "\x7F"
                                      "ELF\x02",
                                      5) != 0)
    return {};
  uint64 sections = get(0x28, 8), entrySize = get(0x3A, 2), count = get(0x3C, 2), names = get(0x3E, 2);
  uint64 namesAt = get(sections + names * entrySize + 0x18, 8);
  for (uint64 i = 0; i < count; i++) {
    size_t h = size_t(sections + i * entrySize);
    size_t name = size_t(namesAt + get(h, 4));
    if (name + 6 > file.size() || std::memcmp(&file[name], ".text", 6) != 0) continue;
    size_t at = size_t(get(h + 0x18, 8)), size = size_t(get(h + 0x20, 8));
    if (at > file.size() || size > file.size() - at) return {};
    return Bytes(file.begin() + at, file.begin() + at + std::min(size, limit));
  }
  return {};
}

TEST(X86Filter, CodeIsTheStandardCallJumpFilter) {
  const byte* code = kX86CallJumpCode;
  byte x = 0;
  for (size_t i = 1; i < kX86CallJumpCodeSize; i++) x ^= code[i];
  EXPECT_EQ(kX86CallJumpCodeSize, 57u);
  EXPECT_EQ(code[0], x);
  EXPECT_EQ(crc32(0xFFFFFFFFu, code, kX86CallJumpCodeSize) ^ 0xFFFFFFFFu, 0x3CD7E57Eu);
  EXPECT_EQ(vm::recogniseStandardFilter(code, kX86CallJumpCodeSize), vm::X86CallJump);
}

TEST(X86Filter, InterpretedCodeDoesWhatTheNativeFilterDoes) {
  // Changing a byte after the program's last reachable command (and the
  // checksum with it) keeps the program but spoils the CRC, so the machine
  // interprets it instead of running the native filter.
  Bytes code(kX86CallJumpCode, kX86CallJumpCode + kX86CallJumpCodeSize);
  code[56] ^= 0x40;
  code[0] ^= 0x40;
  ASSERT_EQ(vm::recogniseStandardFilter(code.data(), uint32(code.size())), vm::NoStandardFilter);
  vm::FilterVM machine;
  machine.ensureMemory();
  vm::FilterProgram program;
  machine.compileProgram(code.data(), uint32(code.size()), program);
  ASSERT_NE(program.commands[0].opcode, vm::Standard);

  struct Case {
    size_t size;
    uint32 offset;
  };
  const Case cases[] = {{0, 0},      {4, 0}, {5, 0}, {9, 7}, {3000, 0}, {70000, 0x123456}, {0x3BFFF, 0xFFFFF000u},
                        {0x3C000, 0}};
  for (const Case& c : cases) {
    Bytes data = x86Code(c.size, c.size + 1);
    for (size_t i = 0; i + 5 <= data.size() && i < 40; i += 5) {  // operands of every kind near the start
      data[i] = 0xE8;
      uint32 v = uint32(i) * 0x01010101u * 37;
      std::memcpy(&data[i + 1], &v, 4);
    }
    if (c.size >= 5) data[c.size - 5] = 0xE9;  // the last operand that fits
    Bytes expected = data;
    vm::x86Decode(expected.data(), int32_t(expected.size()), c.offset, true);

    program.initRegisters[3] = vm::kGlobalAreaStart;
    program.initRegisters[4] = uint32(c.size);
    program.initRegisters[6] = c.offset;
    program.globalData.resize(vm::kFixedGlobalSize);
    std::memset(program.globalData.data(), 0, vm::kFixedGlobalSize);
    store32le(program.globalData.data() + vm::kGlobalBlockLength, uint32(c.size));
    machine.loadMemory(0, data.data(), uint32(data.size()));
    machine.runVmProgram(program);
    ASSERT_EQ(program.outputSize, c.size) << c.size;
    Bytes out(machine.mem(), machine.mem() + c.size);
    expectSame(expected, out, "interpreted, size " + std::to_string(c.size));
  }
}

TEST(X86Filter, DecoderUndoesEncoder) {
  // Operands of every kind at offsets where the decoder's rules meet: near
  // zero, near 16 MiB, near 2^31 and near 2^32.
  lztest::Random r(5);
  const uint32 offsets[] = {0, 1, 0xFFFFF0, 0x1000000, 0x7FFFFFF0u, 0x80000000u, 0xFFFFFFF0u, 0x12345678};
  const uint32 interesting[] = {0, 1, 0xFFFFFFFFu, 0x00FFFFFF, 0x01000000, 0xFF000000u, 0x80000000u, 0x7FFFFFFF};
  int refused = 0, total = 0;
  for (uint32 offset : offsets) {
    for (size_t size : {size_t(0), size_t(4), size_t(5), size_t(6), size_t(9), size_t(64), size_t(5000)}) {
      Bytes data(size);
      for (size_t i = 0; i < size; i++) {
        uint32 k = r.below(8);
        if (k < 3) {
          data[i] = byte(0xE8 + (k & 1));
        } else if (k == 3 && i + 4 <= size) {
          uint32 v = r.below(2) ? interesting[r.below(8)] - offset + r.below(16) - 8 : uint32(r.next());
          std::memcpy(&data[i], &v, 4);
          i += 3;
        } else {
          data[i] = byte(r.next());
        }
      }
      Bytes encoded = data;
      total++;
      if (!x86Encode(encoded.data(), encoded.size(), offset)) {
        refused++;
        EXPECT_EQ(encoded, data) << "refused blocks stay as they are";
        continue;
      }
      vm::x86Decode(encoded.data(), int32_t(encoded.size()), offset, true);
      EXPECT_EQ(encoded, data) << "offset " << offset << " size " << size;
    }
  }
  EXPECT_LT(refused, total / 4);
}

TEST(X86Filter, RecognisesMachineCode) {
  struct Case {
    const char* what;
    Bytes data;
    bool code;
  };
  const Case cases[] = {
      {"synthetic code", x86Code(100000, 1), true}, {"this program's code", ownCode(200000), true},
      {"text", lztest::text(100000, 2), false},     {"random bytes", lztest::randomBytes(100000, 3), false},
      {"zeros", Bytes(100000, 0), false},           {"records", lztest::records(100000, 4), false},
  };
  for (const Case& c : cases) {
    if (c.data.empty()) continue;  // no code of our own to look at here
    EXPECT_EQ(looksLikeX86(c.data.data(), c.data.size()), c.code) << c.what;
  }
}

TEST(X86FilterEncoder, StreamsWithFilteredBlocksRoundTrip) {
  // Whole blocks and a short last one; calls in the last bytes of each
  // block (which the decoder does not convert) and across block borders;
  // real code; more data than the window.
  Bytes borders = x86Code(3 * 0x3B000 + 1234, 7);
  for (size_t end = 0x3B000; end < borders.size(); end += 0x3B000) {
    for (size_t k = 1; k <= 6; k++) borders[end - k] = 0xE8;
    borders[end] = 0xE9;
  }
  struct Case {
    const char* what;
    Bytes data;
    int level;
  };
  const Case cases[] = {
      {"calls at block borders", borders, 3},
      {"this program's code", ownCode(1500000), 4},
      {"beyond the window", x86Code(5000000, 8), 2},
  };
  for (const Case& c : cases) {
    if (c.data.empty()) continue;
    LzEncoder encoder(c.level);
    Bytes packed = encoder.encodeEntry(c.data.data(), c.data.size(), false);
    EXPECT_GT(encoder.x86FilteredBytes(), c.data.size() / 2) << c.what;
    Decoder decoder;
    expectSame(c.data, decoder.decode(packed, c.data.size(), false), c.what);
  }
}

TEST(X86FilterEncoder, FilterMakesCodeSmaller) {
  Bytes code = x86Code(600000, 9);
  LzEncoder with(3), without(3);
  without.setX86Filter(false);
  size_t filtered = with.encodeEntry(code.data(), code.size(), false).size();
  size_t plain = without.encodeEntry(code.data(), code.size(), false).size();
  EXPECT_EQ(without.x86FilteredBytes(), 0u);
  EXPECT_LT(filtered * 10, plain * 9);
}

TEST(X86FilterEncoder, SolidGroupsCarryTheFilterState) {
  // The first filtered entry of a group sends the code, later ones refer to
  // it; entries without code in between, tiny ones, and a new group that
  // must send the code again.
  Bytes a = x86Code(300000, 11), b = x86Code(0x3B000 + 17, 12), tiny = {0xE8, 1, 2};
  Bytes text = lztest::text(50000, 13);
  struct Step {
    const Bytes* data;
    bool solid;
  };
  const Step steps[] = {{&a, false}, {&b, true}, {&text, true}, {&tiny, true}, {&a, true}, {&b, false}, {&a, true}};
  for (int level : {2, 5}) {
    LzEncoder encoder(level);
    Decoder decoder;
    int i = 0;
    for (const Step& s : steps) {
      Bytes packed = encoder.encodeEntry(s.data->data(), s.data->size(), s.solid);
      expectSame(*s.data, decoder.decode(packed, s.data->size(), s.solid),
                 "level " + std::to_string(level) + " step " + std::to_string(i++));
    }
    EXPECT_GT(encoder.x86FilteredBytes(), 4 * a.size());
  }
}

}  // namespace
