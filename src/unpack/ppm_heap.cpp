// PpmHeap (see ppm_heap.h). The order in which blocks are taken from and
// returned to the free lists decides where every record lands, and with it
// when the heap runs out; the compressor depends on the same order, so the
// rules below are followed step by step.
#include "unpack/ppm_heap.h"

#include "platform/memory.h"

namespace ppm {

SizeTables gSizeTables;

namespace {

struct SizeTablesSetup {
  SizeTablesSetup() { gSizeTables.fill(); }
} sizeTablesSetup;

const byte (&indexToUnits)[kIndexCount] = gSizeTables.indexToUnits;
const byte (&unitsToIndex)[128] = gSizeTables.unitsToIndex;

// Beyond the last unit the allocation keeps a few zeroed bytes: the merge
// looks at the unit right after each free block, which for the topmost block
// is there.
constexpr uint32 kTail = 32;

}  // namespace

PpmHeap::~PpmHeap() { release(); }

void PpmHeap::release() {
  modelFree(base, allocated);
  base = nullptr;
  allocated = 0;
  heapSize = 0;
}

void PpmHeap::reserve(uint32 mb) {
  uint32 size = mb << 20;
  if (size == heapSize && base != nullptr) return;
  release();
  uint32 end = size / kUnitSize * kUnitSize;
  uint32 total = end + kUnitSize + kTail;
  // Zeroed pages, tail included (see modelAlloc: large pages where the
  // system gives them, for the model's random walk).
  base = static_cast<byte*>(modelAlloc(total));
  allocated = total;
  heapEnd = end;
  heapSize = size;
}

void PpmHeap::layout() {
  std::memset(freeList, 0, sizeof freeList);
  text = 0;
  uint32 units = 84 * ((heapSize / 8) / 12);
  uint32 textSize = heapSize - units;
  unitsStart = loUnit = fakeUnitsStart = textSize;
  hiUnit = loUnit + units;
  glueCount = 0;
  // Offset 0 must stay "none": the text area starts at 0 but no record is
  // ever placed there, since the units area starts above it.
}

uint32 PpmHeap::allocContextUnit() {
  if (hiUnit != loUnit) return hiUnit -= kUnitSize;
  if (freeList[0] != 0) return popFree(0);
  return allocUnitsSlow(0);
}

uint32 PpmHeap::allocUnits(uint32 count) {
  int index = unitsToIndex[count - 1];
  if (freeList[index] != 0) return popFree(index);
  uint32 bytes = indexToUnits[index] * kUnitSize;
  if (hiUnit - loUnit >= bytes) {
    uint32 block = loUnit;
    loUnit += bytes;
    return block;
  }
  return allocUnitsSlow(index);
}

uint32 PpmHeap::allocUnitsSlow(int index) {
  if (glueCount == 0) {
    glueCount = 255;
    mergeFreeBlocks();
    if (freeList[index] != 0) return popFree(index);
  }
  for (int j = index + 1; j < kIndexCount; j++) {
    if (freeList[j] != 0) {
      uint32 block = popFree(j);
      splitFreeBlock(block, j, index);
      return block;
    }
  }
  glueCount--;
  uint32 bytes = indexToUnits[index] * kUnitSize;
  if (fakeUnitsStart - text > bytes) {
    fakeUnitsStart -= bytes;
    unitsStart -= bytes;
    return unitsStart;
  }
  return 0;
}

void PpmHeap::splitFreeBlock(uint32 block, int oldIndex, int newIndex) {
  uint32 diff = indexToUnits[oldIndex] - indexToUnits[newIndex];
  uint32 p = block + indexToUnits[newIndex] * kUnitSize;
  int k = unitsToIndex[diff - 1];
  if (indexToUnits[k] != diff) {
    k--;
    pushFree(p, k);
    p += indexToUnits[k] * kUnitSize;
    diff -= indexToUnits[k];
  }
  pushFree(p, unitsToIndex[diff - 1]);
}

uint32 PpmHeap::growUnits(uint32 old, uint32 count) {
  int oldIndex = unitsToIndex[count - 1];
  if (oldIndex == unitsToIndex[count]) return old;
  uint32 block = allocUnits(count + 1);
  if (block != 0) {
    std::memcpy(base + block, base + old, count * kUnitSize);
    pushFree(old, oldIndex);
  }
  return block;
}

uint32 PpmHeap::shrinkUnits(uint32 old, uint32 oldCount, uint32 newCount) {
  int oldIndex = unitsToIndex[oldCount - 1];
  int newIndex = unitsToIndex[newCount - 1];
  if (oldIndex == newIndex) return old;
  if (freeList[newIndex] != 0) {
    uint32 block = popFree(newIndex);
    std::memcpy(base + block, base + old, newCount * kUnitSize);
    pushFree(old, oldIndex);
    return block;
  }
  splitFreeBlock(old, oldIndex, newIndex);
  return old;
}

// Free blocks while merging: stamp (0xFFFF) at +0, units at +2, next at +4,
// prev at +8, in one doubly linked list whose ends are 0.
void PpmHeap::mergeFreeBlocks() {
  auto stamp = [&](uint32 b) { return load16(base + b); };
  auto units = [&](uint32 b) { return uint32(load16(base + b + 2)); };
  auto next = [&](uint32 b) { return load32(base + b + 4); };
  auto prev = [&](uint32 b) { return load32(base + b + 8); };
  auto setNext = [&](uint32 b, uint32 v) { store32(base + b + 4, v); };
  auto setPrev = [&](uint32 b, uint32 v) { store32(base + b + 8, v); };
  uint32 head = 0;
  auto unlink = [&](uint32 b) {
    uint32 n = next(b), p = prev(b);
    if (p != 0) setNext(p, n);
    else head = n;
    if (n != 0) setPrev(n, p);
  };

  // The gap between loUnit and hiUnit is no free block.
  if (loUnit != hiUnit) base[loUnit] = 0;

  for (int i = 0; i < kIndexCount; i++) {
    while (freeList[i] != 0) {
      uint32 b = popFree(i);
      setNext(b, head);
      setPrev(b, 0);
      if (head != 0) setPrev(head, b);
      head = b;
      store16(base + b, 0xFFFF);
      store16(base + b + 2, indexToUnits[i]);
    }
  }

  for (uint32 b = head; b != 0; b = next(b)) {
    for (;;) {
      uint32 after = b + units(b) * kUnitSize;
      if (stamp(after) != 0xFFFF || units(b) + units(after) >= 0x10000) break;
      unlink(after);
      store16(base + b + 2, uint16(units(b) + units(after)));
    }
  }

  while (head != 0) {
    uint32 b = head;
    unlink(b);
    uint32 count = units(b);
    for (; count > 128; count -= 128, b += 128 * kUnitSize) pushFree(b, kIndexCount - 1);
    int k = unitsToIndex[count - 1];
    if (indexToUnits[k] != count) {
      k--;
      uint32 rest = count - indexToUnits[k];
      pushFree(b + (count - rest) * kUnitSize, int(rest) - 1);
    }
    pushFree(b, k);
  }
}

}  // namespace ppm
