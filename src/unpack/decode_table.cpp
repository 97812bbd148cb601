#include "unpack/decode_table.h"

#include <algorithm>

void buildFromLengths(DecodeTable& table, const byte* lengths, int count) {
  if (count < 0) count = 0;
  if (count > DecodeTable::kMaxSymbols) count = DecodeTable::kMaxSymbols;

  uint32 lengthCount[16] = {};
  for (int i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;

  for (int i = 0; i < count; i++) table.decodeNum[i] = 0;

  // decodeLen[k] = (codes so far, doubled at each step) left-justified. It
  // can exceed 16 bits for over-full lists, hence the cap; the look-ahead is
  // at most 0xFFFE, so a capped limit always compares greater.
  uint32 next[16];
  uint32 n = 0;
  table.decodeLen[0] = 0;
  table.decodePos[0] = 0;
  next[0] = 0;
  for (int k = 1; k < 16; k++) {
    n = 2 * (n + lengthCount[k]);
    table.decodeLen[k] = std::min<uint32>(n << (15 - k), 0xFFFF);
    table.decodePos[k] = table.decodePos[k - 1] + lengthCount[k - 1];
    next[k] = table.decodePos[k];
  }
  for (int i = 0; i < count; i++) {
    uint32 length = lengths[i] & 15;
    if (length != 0) table.decodeNum[next[length]++] = uint16(i);
  }
  table.maxNum = uint32(count);

  // The quick table. An uncapped decodeLen[k] is a multiple of 2^(16 - k),
  // so for k <= kQuickBits the comparison with it, and the offset from
  // decodeLen[k - 1], depend only on the leading kQuickBits bits. Codes of
  // length k cover the prefixes from the previous limit up to this one.
  constexpr uint32 shift = 16 - DecodeTable::kQuickBits;
  constexpr uint32 prefixes = 1u << DecodeTable::kQuickBits;
  // One code covers a run of prefixes (2^(kQuickBits - k) of them for a
  // k-bit code): each run is filled with one value, so that a stream that
  // sends new tables for every small entry does not pay a division of the
  // look-ahead per prefix.
  uint32 low = 0;
  for (uint32 k = 1; k <= uint32(DecodeTable::kQuickBits); k++) {
    uint32 high = std::min<uint32>((table.decodeLen[k] + (1u << shift) - 1) >> shift, prefixes);
    const uint32 base = table.decodeLen[k - 1];
    for (uint32 p = low; p < high;) {
      uint32 offset = (p << shift) - base;
      uint32 pos = table.decodePos[k] + (offset >> (16 - k));
      // The first prefix whose offset reaches the next code.
      uint32 nextOffset = ((offset >> (16 - k)) + 1) << (16 - k);
      uint32 end = std::min<uint32>((nextOffset + base + (1u << shift) - 1) >> shift, high);
      if (pos >= table.maxNum) pos = 0;
      const uint16 entry = uint16((k << 12) | table.decodeNum[pos]);
      for (; p < end; p++) table.quick[p] = entry;
    }
    low = std::max(low, high);
  }
  for (uint32 p = low; p < prefixes; p++) table.quick[p] = 0;
}

uint32 DecodeTable::decodeLong(uint32 field) const {
  // The lowest bit is cleared so that the look-ahead never equals a limit
  // capped at 0xFFFF. The leading bits already showed that the code is
  // longer than kQuickBits.
  field &= 0xFFFE;
  uint32 k = kQuickBits + 1;
  while (k < 15 && field >= decodeLen[k]) k++;
  uint32 pos = decodePos[k] + ((field - decodeLen[k - 1]) >> (16 - k));
  if (pos >= maxNum) pos = 0;
  return (k << 12) | decodeNum[pos];
}
