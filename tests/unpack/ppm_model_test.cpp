// The PPMd block header and the model's heap: header fields, heap reuse and
// release, the heap layout, and the allocator's merging of free blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "unpack/bit_input.h"
#include "unpack/ppm_model.h"

namespace {

using ppm::PpmHeap;
using ppm::PpmModel;

void noRefill(void*) {}

// Reads one block header from `bytes` (followed by zeros for the coder).
bool readHeader(PpmModel& model, const std::vector<byte>& bytes, int& escape) {
  BitInput input;
  std::memcpy(input.buffer, bytes.data(), bytes.size());
  PpmModel::Source source;
  source.input = &input;
  source.refill = noRefill;
  return model.initBlock(source, escape);
}

TEST(PpmBlockHeader, FieldsOfAResetHeader) {
  struct Case {
    std::vector<byte> bytes;
    bool ok;
    int order;
    uint32 heapMb;
    int escape;
  };
  const Case cases[] = {
      {{0xBF, 0x00}, true, 64, 1, 2},          // order code 31: 16 + 16 * 3
      {{0xAF, 0x00}, true, 16, 1, 2},          // the largest order taken as it is
      {{0xB0, 0x00}, true, 19, 1, 2},          // above 16 in steps of 3
      {{0xA1, 0x02}, true, 2, 3, 2},           // memory byte 2: 3 MiB
      {{0xE5, 0x00, 0x41}, true, 6, 1, 0x41},  // a new escape byte follows
      {{0xA0, 0x00}, false, 0, 0, 2},          // order 1: no model, heap released
  };
  for (const Case& c : cases) {
    PpmModel model;
    int escape = 2;
    EXPECT_EQ(readHeader(model, c.bytes, escape), c.ok) << int(c.bytes[0]);
    EXPECT_EQ(escape, c.escape) << int(c.bytes[0]);
    if (c.ok) {
      EXPECT_EQ(model.order(), c.order) << int(c.bytes[0]);
      EXPECT_EQ(model.memory().size(), c.heapMb << 20) << int(c.bytes[0]);
    } else {
      EXPECT_FALSE(model.memory().exists());
    }
  }
}

TEST(PpmBlockHeader, ContinuingNeedsAModel) {
  PpmModel model;
  int escape = 2;
  // Nothing to continue yet.
  EXPECT_FALSE(readHeader(model, {0x80}, escape));
  ASSERT_TRUE(readHeader(model, {0xA7, 0x01}, escape));
  const byte* heap = model.memory().at(0);
  // Continuing keeps order and heap; the order bits are not looked at.
  EXPECT_TRUE(readHeader(model, {0x9F}, escape));
  EXPECT_EQ(model.order(), 8);
  // A reset with the same memory byte keeps the heap itself.
  EXPECT_TRUE(readHeader(model, {0xA3, 0x01}, escape));
  EXPECT_EQ(model.order(), 4);
  EXPECT_EQ(model.memory().at(0), heap);
  EXPECT_EQ(model.memory().size(), 2u << 20);
  // Order code 0 releases the heap, after which nothing continues.
  EXPECT_FALSE(readHeader(model, {0xA0, 0x01}, escape));
  EXPECT_FALSE(model.memory().exists());
  EXPECT_FALSE(readHeader(model, {0x80}, escape));
}

TEST(PpmDecoder, FirstSymbolOfAFreshModel) {
  // A fresh model codes every byte at order 0 with frequency 1 out of 257:
  // the range 0xFFFFFFFF / 257 = 0xFF00FF per byte value, so the first four
  // coder bytes 0xFF00FF * v decode to byte v, and 257 * 0xFF00FF, past the
  // total, is a damaged stream.
  struct Case {
    uint32 code;
    int symbol;
  };
  const Case cases[] = {
      {0, 0}, {0xFF00FF * 65u, 65}, {0xFF00FF * 65u + 0xFF00FE, 65}, {0xFF00FF * 255u, 255}, {0xFFFFFFFF, -1}};
  for (const Case& c : cases) {
    std::vector<byte> bytes = {0xA5, 0x00, byte(c.code >> 24), byte(c.code >> 16), byte(c.code >> 8), byte(c.code)};
    BitInput input;
    std::memcpy(input.buffer, bytes.data(), bytes.size());
    PpmModel::Source source;
    source.input = &input;
    source.refill = noRefill;
    PpmModel model;
    int escape = 2;
    ASSERT_TRUE(model.initBlock(source, escape));
    EXPECT_EQ(model.nextSymbol(), c.symbol) << c.code;
  }
}

TEST(PpmHeap, LayoutOfOneMebibyte) {
  PpmHeap heap;
  heap.reserve(1);
  heap.layout();
  EXPECT_EQ(heap.text, 0u);
  EXPECT_EQ(heap.fakeUnitsStart, 131128u);
  EXPECT_EQ(heap.limit() - heap.fakeUnitsStart, 917448u);  // 76454 units
}

TEST(PpmHeap, FreeNeighboursAreMergedWhenARequestFindsNothing) {
  PpmHeap heap;
  heap.reserve(1);
  heap.layout();
  uint32 unitsStart = heap.fakeUnitsStart;
  uint32 a = heap.allocUnits(1);
  uint32 b = heap.allocUnits(1);
  ASSERT_EQ(b, a + ppm::kUnitSize);
  heap.freeUnits(a, 1);
  heap.freeUnits(b, 1);
  // Use up the units area with blocks of 4 units (written, as the model
  // writes every block it takes), until one comes from the text area.
  uint32 p;
  do {
    p = heap.allocUnits(4);
    ASSERT_NE(p, 0u);
    std::memset(heap.at(p), 0, 4 * ppm::kUnitSize);
  } while (p >= unitsStart);
  EXPECT_EQ(p, heap.fakeUnitsStart);
  // That request merged a and b into one block of 2 units.
  EXPECT_EQ(heap.allocUnits(2), a);
}

TEST(PpmHeap, RunsOutAtTheTextArea) {
  PpmHeap heap;
  heap.reserve(1);
  heap.layout();
  heap.text = 100000;  // as if the model had written this much text
  uint64 units = 0;
  for (uint32 p; (p = heap.allocUnits(128)) != 0; units += 128) {
    ASSERT_GT(p, heap.text);
    ASSERT_LE(p + 128 * ppm::kUnitSize, heap.limit());
    std::memset(heap.at(p), 0, 128 * ppm::kUnitSize);
  }
  EXPECT_LE(units * ppm::kUnitSize, heap.limit() - 100000);
  EXPECT_GT(heap.fakeUnitsStart - heap.text, 0u);
}

}  // namespace
