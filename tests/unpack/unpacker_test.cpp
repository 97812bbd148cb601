// The LZ decoder on hand-built streams: each symbol kind, the rules that
// change lengths and distances, the window end, output clamping, solid
// entries, end codes, and streams that end or break early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lz_stream_writer.h"
#include "unpack/unpacker.h"

using namespace unpack_test;

namespace {

constexpr uint32 kWindow = lz::kWindowSize;

// Decodes one non-solid entry and returns what was written.
std::string decode(const std::vector<byte>& packed, int64 unpackedSize, MemoryIO* ioOut = nullptr) {
  MemoryIO io(packed);
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(unpackedSize);
  unpacker.unpack(29, false);
  if (ioOut) *ioOut = io;
  return io.output;
}

std::string decodeWhole(LzStreamWriter& w) {
  std::vector<byte> packed = w.takeEntry();
  return decode(packed, int64(w.expected.size()));
}

TEST(LzTables, DistanceSlotsMatchTheFormat) {
  struct Case {
    int slot;
    uint32 base;
    int bits;
  };
  const Case cases[] = {{3, 3, 0},        {4, 4, 1},        {5, 6, 1},         {10, 32, 4},      {33, 98304, 15},
                        {34, 131072, 16}, {47, 983040, 16}, {48, 1048576, 18}, {59, 3932160, 18}};
  for (const Case& c : cases) {
    EXPECT_EQ(lz::kDistSlots.base[c.slot], c.base) << c.slot;
    EXPECT_EQ(lz::kDistSlots.extraBits[c.slot], c.bits) << c.slot;
  }
  EXPECT_EQ(lz::kDistSlots.base[59] + (1u << 18), kWindow);  // the largest distance
}

TEST(Unpacker, EachSymbolKind) {
  LzStreamWriter w;
  w.header();
  w.repeatLast();  // no match yet: nothing happens
  w.literals("abcdefgh");
  w.match(5, 8);    // abcde
  w.shortMatch(3);  // cd
  w.repeatLast();   // the two-byte match at distance 3 again: ec
  w.recent(1, 6);   // distance 8, second in the list: bcdecd
  w.literal('x');
  w.match(10, 1);  // one byte ten times
  w.endEntry(true);
  EXPECT_EQ(w.expected, "abcdefghabcdecdecbcdecdxxxxxxxxxxx");
  EXPECT_EQ(decodeWhole(w), w.expected);
}

TEST(Unpacker, LengthBonusFollowsTheDistance) {
  // The coded length is always 3 (slot 0); the bytes written show the bonus.
  struct Case {
    uint32 distance;
    uint32 length;
  };
  const Case cases[] = {{0x1FFF, 3}, {0x2000, 4}, {0x3FFFF, 4}, {0x40000, 5}};
  for (const Case& c : cases) {
    LzStreamWriter w;
    w.header();
    w.noise(0x40000 + 16);
    w.matchRaw(0, 0, c.distance);
    std::string expected = w.expected;
    for (uint32 i = 0; i < c.length; i++) expected.push_back(expected[expected.size() - c.distance]);
    w.recentRaw(0, 2);  // a recent-distance match never gets a bonus
    for (uint32 i = 0; i < 2; i++) expected.push_back(expected[expected.size() - c.distance]);
    w.literal('!');
    expected.push_back('!');
    w.endEntry(true);
    EXPECT_EQ(decode(w.takeEntry(), int64(expected.size()) + 10), expected) << std::hex << c.distance;
  }
}

TEST(Unpacker, RecentDistancesMoveToTheFront) {
  LzStreamWriter w;
  w.header();
  w.noise(64);
  for (uint32 d : {10u, 20u, 30u, 40u}) w.match(3, d);  // newest first: 40 30 20 10
  std::string expected = w.expected;
  // Each recent-distance symbol and the distance it must use.
  const struct {
    int k;
    uint32 distance;
  } steps[] = {
      {3, 10},  // -> 10 40 30 20
      {0, 10},  // unchanged
      {2, 30},  // -> 30 10 40 20
      {3, 20},  // -> 20 30 10 40
      {1, 30},  // -> 30 20 10 40
  };
  for (const auto& s : steps) {
    w.recentRaw(s.k, 2);
    for (int i = 0; i < 2; i++) expected.push_back(expected[expected.size() - s.distance]);
  }
  // A short match goes to the front like any new distance.
  w.shortMatch(5);
  for (int i = 0; i < 2; i++) expected.push_back(expected[expected.size() - 5]);
  w.recentRaw(1, 2);
  for (int i = 0; i < 2; i++) expected.push_back(expected[expected.size() - 30]);
  w.endEntry(true);
  EXPECT_EQ(decode(w.takeEntry(), int64(expected.size())), expected);
}

TEST(Unpacker, LowDistanceRepeatCoversSixteenDistances) {
  LzStreamWriter w;
  w.header();
  w.noise(4000);
  // Distances above slot 9 with the same low four bits: one sends them,
  // the next sends code 16, the 15 after it send no code at all, and the
  // one after those sends a code again.
  w.match(3, 0x105);
  w.match(4, 0x205, true);
  for (uint32 i = 0; i < 15; i++) w.match(3 + i % 5, 0x305 + 0x40 * i);
  w.match(3, 0x99A);
  w.match(5, 0x105);
  w.endEntry(true);
  EXPECT_EQ(decodeWhole(w), w.expected);
}

TEST(Unpacker, TableLengthCodes) {
  struct Case {
    const char* what;
    bool keepLengths;
    LzStreamWriter::LengthCoding coding;
  };
  const Case cases[] = {
      {"plain", false, LzStreamWriter::LengthCoding::Plain},
      {"runs", false, LzStreamWriter::LengthCoding::Runs},
      {"differences to the previous tables", true, LzStreamWriter::LengthCoding::Plain},
      {"differences and runs", true, LzStreamWriter::LengthCoding::Runs},
  };
  for (const Case& c : cases) {
    LzStreamWriter w;
    w.header();
    w.literals("first block ");
    // Second block: uneven lengths with runs of equal and of zero lengths.
    TableLengths t;
    for (int i = 0; i < lz::kMainSymbols; i++) t.main[i] = i < 128 ? 8 : (i < 256 ? 0 : 7);
    for (int i = 0; i < lz::kDistSymbols; i++) t.dist[i] = i < 40 ? 6 : 0;
    w.endBlockNewTables();
    w.header(t, c.keepLengths, c.coding);
    w.literals("second block");
    w.match(12, 24);
    w.recent(0, 3);
    w.endEntry(true);
    EXPECT_EQ(decodeWhole(w), w.expected) << c.what;
  }
}

TEST(Unpacker, ZeroRunOf138Lengths) {
  // Symbols 161..298 of the main table get no code: one code 19 with seven
  // 1 bits (11 + 127 zeros). The lengths that follow must land on the
  // distance table.
  BitWriter b;
  b.put(0, 2);
  for (int i = 0; i < 20; i++) b.put(5, 4);
  std::vector<Code> lengthCodes = canonicalCodes(std::vector<int>(20, 5));
  auto lengthCode = [&](int code) { b.put(lengthCodes[code].bits, lengthCodes[code].length); };
  for (int i = 0; i < 161; i++) lengthCode(8);
  lengthCode(19);
  b.put(0x7F, 7);
  for (int i = 0; i < lz::kDistSymbols + lz::kLowDistSymbols + lz::kRepLenSymbols; i++) lengthCode(6);
  std::vector<int> main(lz::kMainSymbols, 0);
  for (int i = 0; i < 161; i++) main[i] = 8;
  std::vector<Code> mainCodes = canonicalCodes(main);
  for (byte c : std::string("zero run")) b.put(mainCodes[c].bits, 8);
  b.put(0, 32);
  std::vector<byte> packed = b.data;
  EXPECT_EQ(decode(packed, 8), "zero run");
}

TEST(Unpacker, RepeatAsFirstLengthCodeEndsDecoding) {
  BitWriter b;
  b.put(0, 2);
  for (int i = 0; i < 20; i++) b.put(5, 4);
  b.put(16, 5);  // code 16: repeat the preceding length, of which there is none
  b.put(0, 3);
  for (int i = 0; i < 500; i++) b.put(8, 5);
  for (int i = 0; i < 8; i++) b.put(0, 8);
  MemoryIO io;
  EXPECT_EQ(decode(b.data, 100, &io), "");
  EXPECT_EQ(io.writeCalls, 0);
}

TEST(Unpacker, MatchesAcrossTheWindowEnd) {
  struct Case {
    const char* what;
    size_t before;  // output before the match
    uint32 length, distance;
    uint32 nextDistance;  // a second match of 8 bytes right after, if not 0
  };
  const Case cases[] = {
      {"destination wraps, source before the end", kWindow - 5, 10, 100, 0},
      {"source wraps, destination after the end", kWindow + 3, 10, 10, 0},
      {"both wrap, overlapping", kWindow - 2, 9, 3, 0},
      {"largest distance", kWindow + 50, 20, kWindow, 0},
      {"source wholly in the previous round", kWindow + 100, 50, 1000, 0},
      {"source wraps, overlapping the destination", kWindow + 3, 30, 10, 0},
      {"source reaches up to the destination's start", kWindow + 50, 20, kWindow - 20, 0},
      {"source overlaps the destination from behind", kWindow + 50, 20, kWindow - 10, 0},
      {"source in the previous round, long", kWindow + 100, 40, 250, 0},
      // The oldest bytes of the window, just behind a copy, are still
      // reachable and must be left as they were.
      {"bytes behind a copy stay", kWindow + 100, 3, 100, kWindow},
  };
  for (const Case& c : cases) {
    LzStreamWriter w;
    w.header();
    w.noise(300);
    w.fill(c.before - 600, 'q');
    w.noise(300, 7);
    w.match(c.length, c.distance);
    if (c.nextDistance != 0) w.match(8, c.nextDistance);
    w.literals("end");
    w.endEntry(true);
    EXPECT_EQ(decodeWhole(w), w.expected) << c.what;
  }
}

TEST(Unpacker, WindowNeverOverrunsUnwrittenOutput) {
  // The output reaches exactly 260 bytes before the window end, where
  // nothing has been written yet; then a 260-byte match. Every byte must
  // still come out once and in order.
  LzStreamWriter w;
  w.header();
  w.noise(0x40000 + 100);
  w.fill(kWindow - 260 - w.expected.size(), 'z');
  ASSERT_EQ(w.expected.size(), kWindow - 260);
  w.match(260, 0x40000 + 7);
  w.noise(1000, 3);
  w.endEntry(true);
  std::string out = decodeWhole(w);
  ASSERT_EQ(out.size(), w.expected.size());
  EXPECT_TRUE(out == w.expected);
}

TEST(Unpacker, OutputStopsAtUnpackedSize) {
  LzStreamWriter w;
  w.header();
  w.noise(1000);
  w.endEntry(true);
  std::vector<byte> packed = w.takeEntry();
  for (int64 size : {0, 1, 999}) {
    std::string out = decode(packed, size);
    EXPECT_EQ(out, w.expected.substr(0, size_t(size)));
  }
}

TEST(Unpacker, OutputStopsAtUnpackedSizeAcrossTheWindowEnd) {
  // A solid entry whose output wraps the window end leaves in two writes;
  // the size limit falls inside the first.
  LzStreamWriter w;
  w.header();
  w.noise(100);
  w.fill(kWindow - 200, 'f');
  w.endEntry(true);
  std::vector<byte> first = w.takeEntry();
  w.noise(300, 5);
  w.endEntry(true);
  std::vector<byte> second = w.takeEntry();

  MemoryIO io(first);
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(kWindow);
  unpacker.unpack(29, false);
  io.output.clear();
  io.setInput(second);
  unpacker.setUnpackedSize(50);
  unpacker.unpack(29, true);
  EXPECT_EQ(io.output, w.entryExpected().substr(0, 50));
}

TEST(Unpacker, StopsAtTheFirstFlushPastUnpackedSize) {
  // Six windows' worth of output with a size of 100: decoding ends when
  // the window is first written out, long before the packed data ends.
  LzStreamWriter w;
  w.header();
  w.noise(100);
  w.fill(6 * kWindow, 'r');
  w.endEntry(true);
  std::vector<byte> packed = w.takeEntry();
  MemoryIO io;
  EXPECT_EQ(decode(packed, 100, &io), w.expected.substr(0, 100));
  EXPECT_LT(io.position, packed.size() / 2);
}

TEST(Unpacker, SolidEntriesContinueTheStream) {
  struct Case {
    const char* what;
    bool keepTables;  // end code "00" (true) or "01"
  };
  for (const Case& c : {Case{"tables kept", true}, Case{"new tables", false}}) {
    LzStreamWriter w;
    w.header();
    w.literals("the first entry's bytes");
    w.match(5, 6);
    w.endEntry(c.keepTables);
    std::vector<byte> first = w.takeEntry();
    std::string firstExpected = w.entryExpected();

    if (!c.keepTables) w.header(TableLengths(), true);
    w.literals("and the second ");
    w.recent(0, 4);  // the distance carried over
    w.match(9, 40);  // reaches into the first entry
    w.repeatLast();
    w.endEntry(true);
    std::vector<byte> second = w.takeEntry();

    MemoryIO io(first);
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.setUnpackedSize(int64(firstExpected.size()));
    unpacker.unpack(36, false);
    EXPECT_EQ(io.output, firstExpected) << c.what;
    io.output.clear();
    io.setInput(second);
    unpacker.setUnpackedSize(int64(w.entryExpected().size()));
    unpacker.unpack(36, true);
    EXPECT_EQ(io.output, w.entryExpected()) << c.what;
  }
}

TEST(Unpacker, NonSolidEntryForgetsThePreviousOne) {
  LzStreamWriter w;
  w.header();
  w.literals("one");
  w.match(3, 1);
  w.endEntry(true);
  std::vector<byte> first = w.takeEntry();

  // A second, independent stream that uses symbol 258 first: no match has
  // happened in it, so nothing repeats.
  LzStreamWriter v;
  v.header();
  v.repeatLast();
  v.literals("two");
  v.endEntry(true);
  MemoryIO io(first);
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(100);
  unpacker.unpack(29, false);
  io.output.clear();
  io.setInput(v.takeEntry());
  unpacker.unpack(29, false);
  EXPECT_EQ(io.output, "two");
}

TEST(Unpacker, LongStreamWithManyRefillsAndBlocks) {
  LzStreamWriter w;
  w.header();
  w.noise(6000);
  for (int block = 0; block < 6; block++) {
    for (int i = 0; i < 3000; i++) {
      w.noise(7, uint32(block * 10000 + i));
      w.match(3 + i % 40, 1 + (i * 37) % 5000);
      if (i % 5 == 0) w.recent(i % 4, 2 + i % 30);
      if (i % 7 == 0) w.shortMatch(1 + i % 256);
      if (i % 11 == 0) w.repeatLast();
    }
    w.endBlockNewTables();
    w.header(TableLengths(), block % 2 == 1, LzStreamWriter::LengthCoding::Runs);
  }
  w.endEntry(true);
  std::vector<byte> packed = w.takeEntry();
  ASSERT_GT(packed.size(), 4u * BitInput::kMaxInput);
  EXPECT_TRUE(decode(packed, int64(w.expected.size())) == w.expected);
}

TEST(Unpacker, StreamsThatEndEarly) {
  LzStreamWriter w;
  w.header();
  w.noise(5000);
  w.endEntry(true);
  std::vector<byte> packed = w.takeEntry();
  struct Case {
    const char* what;
    size_t keep;        // packed bytes offered
    size_t goodOutput;  // output bytes that must be right
  };
  const Case cases[] = {
      {"no data", 0, 0},
      {"inside the header", 100, 0},
      {"inside the symbols", 3000, 2000},
  };
  for (const Case& c : cases) {
    std::vector<byte> cut(packed.begin(), packed.begin() + c.keep);
    std::string out = decode(cut, 5000);
    EXPECT_LE(out.size(), 5000u) << c.what;
    EXPECT_GE(out.size(), c.goodOutput) << c.what;
    EXPECT_EQ(out.substr(0, c.goodOutput), w.expected.substr(0, c.goodOutput)) << c.what;
  }
}

TEST(Unpacker, ReadFailureEndsDecoding) {
  LzStreamWriter w;
  w.header();
  w.literals("abc");
  w.endEntry(true);
  MemoryIO io(w.takeEntry());
  io.failReads = true;
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(3);
  unpacker.unpack(29, false);
  EXPECT_EQ(io.writeCalls, 0);
}

TEST(Unpacker, OtherVersionsAreNotDecoded) {
  LzStreamWriter w;
  w.header();
  w.literals("abc");
  w.endEntry(true);
  std::vector<byte> packed = w.takeEntry();
  for (int version : {15, 20, 26, 30}) {
    MemoryIO io(packed);
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.setUnpackedSize(3);
    unpacker.unpack(version, false);
    EXPECT_EQ(io.readCalls, 0) << version;
    EXPECT_EQ(io.writeCalls, 0) << version;
  }
}

TEST(Unpacker, BlocksNotDecodedYetEndTheEntryCleanly) {
  // A filter record too short for its fields ends decoding; what came
  // before is written. A PPMd block header starts a model, and the garbage
  // after it decodes to whatever it decodes to, within the entry's size.
  struct Case {
    const char* what;
    bool ppmAtStart;
    bool ppmAfterBlock;
    bool filter;
  };
  const Case cases[] = {
      {"PPMd block first", true, false, false},
      {"PPMd block after an LZ block", false, true, false},
      {"damaged filter record", false, false, true},
  };
  for (const Case& c : cases) {
    LzStreamWriter w;
    std::string expected;
    if (c.ppmAtStart) {
      w.out.put(0xE5, 8);
    } else {
      w.header();
      w.literals("before");
      expected = "before";
      if (c.ppmAfterBlock) {
        w.endBlockNewTables();
        w.out.alignToByte();
        w.out.put(0xA5, 8);
      } else {
        w.putCode(w.mainCodes[lz::kFilterRecord]);
        w.out.put(0, 8);
      }
    }
    for (int i = 0; i < 40; i++) w.out.put(0x5A, 8);
    MemoryIO io(w.takeEntry());
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.setUnpackedSize(1000);
    unpacker.unpack(29, false);
    if (c.filter) {
      EXPECT_EQ(io.output, expected) << c.what;
    } else {
      EXPECT_EQ(io.output.substr(0, expected.size()), expected) << c.what;
      EXPECT_LE(io.output.size(), 1000u) << c.what;
    }

    // A solid entry after it decodes whatever it holds, within bounds.
    io.output.clear();
    io.setInput(std::vector<byte>(64, 0x33));
    unpacker.unpack(29, true);
    EXPECT_LE(io.output.size(), 1000u) << c.what;
  }
}

}  // namespace
