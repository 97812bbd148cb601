// PpmHeap: the memory of the PPMd context model and its sub-allocator.
//
// The model lives in one heap of the size the stream asks for. Records are
// addressed by 32-bit byte offsets from the start of the heap (0 means none;
// no record ever sits at offset 0), so the heap layout is the same on every
// platform and a damaged offset can be checked with one comparison.
//
// The heap is cut in two: a text area at the bottom, which grows upward and
// keeps the recent input bytes the model refers back to, and a units area of
// 12-byte units above it. State arrays are taken upward from loUnit, contexts
// downward from hiUnit; freed blocks go to 38 free lists by size class. When
// a request finds nothing, free neighbours are merged (at most once per 255
// such failures) and, as the last resort, units are taken from the top of
// the free text area. When even that fails the model starts over.
//
// Encoder and decoder run this same code, so that both run out of memory,
// and restart, at the same byte.
#pragma once

#include <cstring>

#include "platform/defs.h"

namespace ppm {

constexpr uint32 kUnitSize = 12;
constexpr int kIndexCount = 38;

// The size classes of the free lists: four classes each in steps of 1, 2 and
// 3 units, then steps of 4 up to 128 units (1, 2, 3, 4, 6, ..., 12, 15, ...,
// 24, 28, ..., 128); unitsToIndex[n - 1] is the smallest class holding n.
struct SizeTables {
  byte indexToUnits[kIndexCount];
  byte unitsToIndex[128];

  constexpr void fill() {
    int i = 0, units = 1;
    for (; i < 4; i++, units += 1) indexToUnits[i] = byte(units);
    for (units++; i < 8; i++, units += 2) indexToUnits[i] = byte(units);
    for (units++; i < 12; i++, units += 3) indexToUnits[i] = byte(units);
    for (units++; i < kIndexCount; i++, units += 4) indexToUnits[i] = byte(units);
    for (int k = 0, n = 0; n < 128; n++) {
      k += indexToUnits[k] < n + 1;
      unitsToIndex[n] = byte(k);
    }
  }
};

constexpr SizeTables makeSizeTables() {
  SizeTables tables{};
  tables.fill();
  return tables;
}
static_assert(makeSizeTables().indexToUnits[8] == 15 && makeSizeTables().indexToUnits[12] == 28);
static_assert(makeSizeTables().indexToUnits[kIndexCount - 1] == 128);

// The tables the heap uses, filled at start-up (ppm_heap.cpp): zeroed data
// in the module, not 166 bytes of constants.
extern SizeTables gSizeTables;

// Unaligned little-endian-agnostic field access: records are packed at
// 2-byte (states) or 4-byte (units) boundaries, so every field goes through
// memcpy, which compiles to a plain load or store.
inline uint16 load16(const byte* p) {
  uint16 v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32 load32(const byte* p) {
  uint32 v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store16(byte* p, uint16 v) { std::memcpy(p, &v, 2); }
inline void store32(byte* p, uint32 v) { std::memcpy(p, &v, 4); }

class PpmHeap {
 public:
  PpmHeap() = default;
  ~PpmHeap();
  PpmHeap(const PpmHeap&) = delete;
  PpmHeap& operator=(const PpmHeap&) = delete;

  // Makes the heap `mb` MiB large, keeping it when the size is unchanged.
  // A failed allocation is the run's memory error (it does not return).
  void reserve(uint32 mb);
  void release();
  bool exists() const { return base != nullptr; }
  uint32 size() const { return heapSize; }
  // Offset just past the units area: no record reaches beyond it.
  uint32 limit() const { return heapSize; }

  // Empties the heap: no text, no units in use, every free list empty.
  void layout();

  uint32 allocContextUnit();
  uint32 allocUnits(uint32 count);
  // `count` units in use at `old`, one more needed: the block itself when its
  // size class has room, else a copy in a larger block (0 when none is left).
  uint32 growUnits(uint32 old, uint32 count);
  uint32 shrinkUnits(uint32 old, uint32 oldCount, uint32 newCount);
  void freeUnits(uint32 p, uint32 count) { pushFree(p, gSizeTables.unitsToIndex[count - 1]); }

  byte* at(uint32 offset) { return base + offset; }
  const byte* at(uint32 offset) const { return base + offset; }

  // The next free byte of the text area, and where units taken from the
  // text area begin (the text area is full when text reaches it).
  uint32 text = 0;
  uint32 fakeUnitsStart = 0;
  uint32 heapEnd = 0;
  // Bytes readable beyond heapEnd: one unit, so that a unit whose offset is
  // heapEnd can be looked at.
  static constexpr uint32 kSpare = kUnitSize;

 private:
  uint32 allocUnitsSlow(int index);
  void splitFreeBlock(uint32 block, int oldIndex, int newIndex);
  void mergeFreeBlocks();
  void pushFree(uint32 block, int index) {
    store32(base + block + 4, freeList[index]);
    freeList[index] = block;
  }
  uint32 popFree(int index) {
    uint32 block = freeList[index];
    freeList[index] = load32(base + block + 4);
    return block;
  }

  byte* base = nullptr;  // owned; null while no heap is reserved
  uint32 allocated = 0;  // bytes at base: the units, one spare unit and the tail
  uint32 heapSize = 0;
  uint32 loUnit = 0, hiUnit = 0, unitsStart = 0;
  uint32 freeList[kIndexCount] = {};
  byte glueCount = 0;
};

}  // namespace ppm
