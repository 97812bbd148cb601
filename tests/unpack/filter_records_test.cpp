// Filter records in LZ streams and the write-out of filtered blocks: the
// record fields as the program sees them, chained filters, blocks across the
// window end or held back by a flush, the next-lap rule, blocks that end in
// the next solid entry, and damaged records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lz_stream_writer.h"
#include "unpack/unpacker.h"
#include "vm_code_writer.h"

using namespace unpack_test;
using namespace vm;

namespace {

constexpr uint32 kWindow = lz::kWindowSize;

// Writes R5 (use count), R4 (block length), R6 (entry offset) and the first
// word of the record's data over the block's first 16 bytes.
std::vector<byte> markCode() {
  VmCode c;
  c.op(Mov, {M(0), R(5)})
      .op(Mov, {M(4), R(4)})
      .op(Mov, {M(8), R(6)})
      .op(Mov, {M(12), M(kGlobalAreaStart + kFixedGlobalSize)});
  return c.bytes();
}

// Increments the block's first and last bytes.
std::vector<byte> incEndsCode() {
  VmCode c;
  c.opb(Inc, {M(0)}).op(Mov, {R(0), R(4)}).op(Dec, {R(0)}).opb(Inc, {MR(0)});
  return c.bytes();
}

// Increments the block's first byte.
std::vector<byte> incCode() { return VmCode().opb(Inc, {M(0)}).bytes(); }

void putWord(std::string& s, size_t at, uint32 v) {
  for (int i = 0; i < 4; i++) s[at + i] = char(byte(v >> (8 * i)));
}
void bump(std::string& s, size_t at, int by = 1) { s[at] = char(byte(s[at] + by)); }

std::string decode(LzStreamWriter& w, int64 unpackedSize = -1) {
  MemoryIO io(w.takeEntry());
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(unpackedSize < 0 ? int64(w.expected.size()) : unpackedSize);
  unpacker.unpack(29, false);
  return io.output;
}

TEST(FilterRecords, FieldsReachTheProgram) {
  LzStreamWriter w;
  w.header();
  w.noise(16, 1);
  std::string expected;

  FilterRecord a;  // index 0 anew, with its code and a data word
  a.index = 0;
  a.length = 16;
  a.code = markCode();
  a.data = {0x11, 0x22, 0x33, 0x44};
  putFilterRecord(w, a.bytes());
  w.noise(16, 2);

  FilterRecord b;  // the same index: no code, the last length
  b.data = {0x55, 0, 0, 0};
  putFilterRecord(w, b.bytes());
  w.noise(16, 3);

  FilterRecord c;  // a start ahead of the write position, a new length, R5 set by the record
  c.start = 4;
  c.length = 20;
  c.registers = {{5, 0x1234}};
  c.data = {1, 0, 0, 0};
  putFilterRecord(w, c.bytes());
  w.noise(30, 4);

  FilterRecord d;  // flag 0x40: 258 further on
  d.plus258 = true;
  d.data = {2, 0, 0, 0};
  putFilterRecord(w, d.bytes());
  w.noise(300, 5);
  w.endEntry(true);

  expected = w.expected;
  const struct {
    size_t at;
    uint32 useCount, length, data;
  } marks[] = {{16, 0, 16, 0x44332211}, {32, 1, 16, 0x55}, {52, 0x1234, 20, 1}, {78 + 258, 3, 20, 2}};
  for (const auto& m : marks) {
    putWord(expected, m.at, m.useCount);
    putWord(expected, m.at + 4, m.length);
    putWord(expected, m.at + 8, uint32(m.at));
    putWord(expected, m.at + 12, m.data);
  }
  EXPECT_EQ(decode(w), expected);
}

TEST(FilterRecords, SecondFilterOnTheSameBlockRunsOnTheFirstOnesOutput) {
  LzStreamWriter w;
  w.header();
  w.literals("ab");
  FilterRecord first;
  first.index = 0;
  first.length = 8;
  first.code = incCode();
  putFilterRecord(w, first.bytes());
  putFilterRecord(w, FilterRecord().bytes());  // same index, start and length
  w.literals("01234567cd");
  w.endEntry(true);
  EXPECT_EQ(decode(w), "ab21234567cd");
}

TEST(FilterRecords, BlocksAcrossAFlushAndTheWindowEnd) {
  // One block is still being decoded when the window is nearly full (the
  // flush must stop at its start and come back); another wraps the window
  // end and is loaded in two pieces.
  LzStreamWriter w;
  w.header();
  w.fill(kWindow - 400, 'a');
  FilterRecord held;
  held.index = 0;
  held.length = 300;
  held.code = incEndsCode();
  putFilterRecord(w, held.bytes());
  w.noise(350, 1);
  FilterRecord wrapping;
  wrapping.length = 100;
  putFilterRecord(w, wrapping.bytes());
  w.noise(100, 2);
  w.fill(1000, 'z');
  w.endEntry(true);

  std::string expected = w.expected;
  bump(expected, kWindow - 400);
  bump(expected, kWindow - 101);
  bump(expected, kWindow - 50);
  bump(expected, kWindow + 49);
  std::string out = decode(w);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(FilterRecords, BlockInTheNextLapIsSkippedOnce) {
  // 300 positions are free before the first unwritten byte and the block
  // starts 400 ahead: it lies beyond the window end, in the next lap, and
  // the flush that comes first must not take it for a block behind it.
  LzStreamWriter w;
  w.header();
  w.fill(kWindow - 300, 'a');
  FilterRecord r;
  r.index = 0;
  r.start = 400;
  r.length = 16;
  r.code = incCode();
  putFilterRecord(w, r.bytes());
  w.noise(600, 1);
  w.endEntry(true);
  std::string expected = w.expected;
  bump(expected, kWindow + 100);
  std::string out = decode(w);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(FilterRecords, BlockCompletedByTheNextSolidEntry) {
  LzStreamWriter w;
  w.header();
  w.literals("abc");
  FilterRecord r;
  r.index = 0;
  r.length = 10;
  r.code = incCode();
  putFilterRecord(w, r.bytes());
  w.literals("0123");
  w.endEntry(true);
  std::vector<byte> first = w.takeEntry();
  w.literals("456789xyz");
  w.endEntry(true);
  std::vector<byte> second = w.takeEntry();

  MemoryIO io(first);
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(100);
  unpacker.unpack(29, false);
  EXPECT_EQ(io.output, "abc");  // written up to the block's start
  io.output.clear();
  io.setInput(second);
  unpacker.unpack(29, true);
  EXPECT_EQ(io.output, "1123456789xyz");
}

TEST(FilterRecords, FilteredOutputStopsAtUnpackedSize) {
  LzStreamWriter w;
  w.header();
  w.literals("ab");
  FilterRecord r;
  r.index = 0;
  r.length = 6;
  r.code = incCode();
  putFilterRecord(w, r.bytes());
  w.literals("012345cd");
  w.endEntry(true);
  EXPECT_EQ(decode(w, 5), "ab112");
}

TEST(FilterRecords, DamagedRecordsEndDecoding) {
  // Whatever a record claims, decoding ends cleanly at it (or its block
  // holds the output back): what came before is written, nothing after.
  auto body = [](std::initializer_list<std::pair<uint32, int>> fields) {
    BitWriter b;  // each field: value, bit count (0: a VM number)
    for (auto& f : fields) {
      if (f.second == 0) putVmNumber(b, f.first);
      else b.put(f.first, f.second);
    }
    b.alignToByte();
    return b.data;
  };
  struct Case {
    const char* what;
    std::vector<byte> record;
  };
  FilterRecord unknownIndex;
  unknownIndex.index = 5;
  FilterRecord hugeLength;
  hugeLength.index = 0;
  hugeLength.length = 0xFFFFFFFF;
  hugeLength.code = incCode();
  FilterRecord farStart;
  farStart.index = 0;
  farStart.start = 0xFFFFFFF0;
  farStart.length = 0x7FFFFFFF;
  farStart.code = incCode();
  FilterRecord hugeData;
  hugeData.index = 0;
  hugeData.code = incCode();
  hugeData.forceData = true;
  hugeData.dataSize = 0x10000;
  FilterRecord missingData;
  missingData.index = 0;
  missingData.code = incCode();
  missingData.forceData = true;
  missingData.dataSize = 100;
  std::vector<Case> cases = {
      {"index beyond the known codes", unknownIndex.bytes()},
      {"code size 0", FilterRecord::withHeader(0x80, body({{0, 0}, {0, 0}, {0, 0}}))},
      {"code size 0x10000", FilterRecord::withHeader(0x80, body({{0, 0}, {0, 0}, {0x10000, 0}}))},
      {"code longer than the record", FilterRecord::withHeader(0x80, body({{0, 0}, {0, 0}, {100, 0}, {0x1234, 16}}))},
      {"data size 0x10000", hugeData.bytes()},
      {"data longer than the record", missingData.bytes()},
      {"fields past the record's end", FilterRecord::withHeader(0xB0, {0xFF})},
      {"record longer than the stream", {0x07, 0xFF, 0xFF, 1, 2, 3}},
      {"block that never completes", hugeLength.bytes()},
      {"block far ahead", farStart.bytes()},
  };
  for (const Case& c : cases) {
    LzStreamWriter w;
    w.header();
    w.literals("before");
    putFilterRecord(w, c.record);
    w.literals("after");
    w.endEntry(true);
    MemoryIO io(w.takeEntry());
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.setUnpackedSize(1000);
    unpacker.unpack(29, false);
    std::string out = io.output;
    if (std::string(c.what) == "block far ahead") {
      // Its block is never reached: the rest decodes as usual.
      EXPECT_EQ(out, "beforeafter") << c.what;
    } else {
      EXPECT_EQ(out, "before") << c.what;
    }
    // The next solid entry decodes whatever it holds, within bounds.
    io.output.clear();
    io.setInput(std::vector<byte>(64, 0x5A));
    unpacker.unpack(29, true);
    EXPECT_LE(io.output.size(), 1000u) << c.what;
  }
}

TEST(FilterRecords, RandomRecordsStayInBounds) {
  // Records of random bytes, some with byte code whose checksum holds, in
  // streams that go on after them: whatever they say, decoding reads and
  // writes only its own buffers (ASan watches) and writes no more than the
  // entry's size.
  uint32 seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 100; round++) {
    LzStreamWriter w;
    w.header();
    for (int k = 0; k < 4; k++) {
      w.noise(next() % 300, next());
      std::vector<byte> record;
      if (next() % 2) {
        FilterRecord r;
        r.index = int(next() % 3);
        r.start = next() % 64;
        r.length = next() % 2 ? int64(next() % 5000) : int64(next());
        VmCode code;
        for (int c = 0; c < 6; c++) code.op(int(next() % 40), {I(next() % 300), MR(int(next() % 8))}, next() % 2);
        r.code = code.bytes();
        if (next() % 2) r.registers = {{int(next() % 7), next()}};
        record = r.bytes();
      } else {
        for (uint32 n = next() % 40 + 1; n > 0; n--) record.push_back(byte(next()));
      }
      putFilterRecord(w, record);
    }
    w.noise(500, next());
    w.endEntry(next() % 2);
    MemoryIO io(w.takeEntry());
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.setUnpackedSize(3000);
    unpacker.unpack(29, false);
    EXPECT_LE(io.output.size(), 3000u);
    io.output.clear();
    io.setInput(std::vector<byte>(200, byte(next())));
    unpacker.unpack(29, true);
    EXPECT_LE(io.output.size(), 3000u);
  }
}

TEST(FilterRecords, PendingRunsAreCapped) {
  // Records whose blocks lie far ahead pile up; beyond the cap a record
  // fails like a damaged one.
  LzStreamWriter w;
  w.header();
  w.literals("x");
  FilterRecord first;
  first.index = 0;
  first.start = 0x200000;
  first.length = 4;
  first.code = incCode();
  putFilterRecord(w, first.bytes());
  FilterRecord more;
  more.start = 0x200000;
  for (int i = 1; i < 8192; i++) putFilterRecord(w, more.bytes());
  w.literals("y");
  putFilterRecord(w, more.bytes());
  w.literals("z");
  w.endEntry(true);
  EXPECT_EQ(decode(w, 100), "xy");
}

}  // namespace

TEST(FilterRecords, ProgramsShareAStepBudgetThatGrowsWithTheEntry) {
  // An honest program that touches each byte of a large block a few times
  // runs in full: the block counts towards the budget once decoded.
  {
    VmCode c;  // for r1 in 0..r4: inc.b [r1]
    c.op(Mov, {R(1), I(0)})
        .op(Cmp, {R(1), R(4)})
        .op(Jae, {I(256 + 6)})
        .opb(Inc, {MR(1)})
        .op(Inc, {R(1)})
        .op(Jmp, {I(256 + 1)});
    const uint32 length = 0x30000;
    LzStreamWriter w;
    w.header();
    FilterRecord r;
    r.index = 0;
    r.length = length;
    r.code = c.bytes();
    putFilterRecord(w, r.bytes());
    w.fill(length, 0x41);
    w.literals("tail");
    w.endEntry(true);
    std::string expected = std::string(length, 0x42) + "tail";
    EXPECT_EQ(decode(w), expected);
  }
  // A program that loops just under the machine's step limit, applied again
  // by tiny records to tiny blocks: each run alone would take 24 million
  // steps. The runs share the entry's budget, so decoding ends early with
  // the entry short (its CRC reports it) after a small fraction of one run.
  {
    VmCode c;  // r0 = 12,000,000; do r0-- while r0 != 0
    c.op(Mov, {R(0), I(12000000)}).op(Dec, {R(0)}).op(Jnz, {I(256 + 1)});
    LzStreamWriter w;
    w.header();
    const int kRecords = 40;
    for (int k = 0; k < kRecords; k++) {
      FilterRecord r;
      if (k == 0) {
        r.index = 0;
        r.length = 16;
        r.code = c.bytes();
      }
      putFilterRecord(w, r.bytes());
      w.noise(16, uint32(k + 1));
    }
    w.endEntry(true);
    MemoryIO io(w.takeEntry());
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.setUnpackedSize(int64(w.expected.size()));
    unpacker.unpack(29, false);
    EXPECT_LT(io.output.size(), w.expected.size());
    EXPECT_EQ(io.output, w.expected.substr(0, io.output.size()));
    EXPECT_LT(unpacker.filterSteps(), 1000000u);
  }
}
