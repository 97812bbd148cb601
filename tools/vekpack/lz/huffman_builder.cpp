// Length-limited Huffman lengths by package-merge, and canonical codes.
//
// Package-merge: the deepest list holds the used symbols sorted by weight;
// each shallower list merges those symbols again with pairs ("packages") of
// the list below. Taking the 2n − 2 lightest items of the top list, a symbol's
// code length is the number of lists in which it was taken. Since every list
// holds the symbols in the same sorted order, only the number of symbols taken
// per list matters, which keeps this O(n · maxLength) with no item bookkeeping.
#include "vekpack/lz/huffman_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vekpack::lz {

namespace {

constexpr int kMaxSymbols = 512;

}  // namespace

void buildCodeLengths(const uint32* freqs, int count, int maxLength, byte* lengths) {
  std::memset(lengths, 0, count);
  uint16 order[kMaxSymbols];
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (freqs[i] != 0) order[n++] = static_cast<uint16>(i);
  }
  if (maxLength > 16) maxLength = 16;
  if (n == 0) return;
  if (n == 1) {
    lengths[order[0]] = 1;
    return;
  }
  std::stable_sort(order, order + n, [&](uint16 a, uint16 b) { return freqs[a] < freqs[b]; });

  // lists[level]: weights and whether each item is a symbol; level 0 is the
  // top list, level maxLength − 1 the deepest.
  const int listCap = 2 * n;
  uint64 weights[2][2 * kMaxSymbols];
  // isLeaf per level and item: at most 16 levels of 2n items.
  bool isLeaf[16][2 * kMaxSymbols];
  int sizes[16];

  // Deepest list: the symbols alone.
  int deepest = maxLength - 1;
  uint64* cur = weights[deepest & 1];
  for (int i = 0; i < n; i++) {
    cur[i] = freqs[order[i]];
    isLeaf[deepest][i] = true;
  }
  sizes[deepest] = n;
  for (int level = deepest - 1; level >= 0; level--) {
    const uint64* below = weights[(level + 1) & 1];
    uint64* out = weights[level & 1];
    int packages = sizes[level + 1] / 2;
    int s = 0, p = 0, k = 0;
    while (s < n || p < packages) {
      uint64 pw = p < packages ? below[2 * p] + below[2 * p + 1] : UINT64_MAX;
      if (s < n && freqs[order[s]] <= pw) {
        out[k] = freqs[order[s++]];
        isLeaf[level][k++] = true;
      } else {
        out[k] = pw;
        isLeaf[level][k++] = false;
        p++;
      }
      if (k >= listCap) break;
    }
    sizes[level] = k;
  }

  int take = 2 * n - 2;
  for (int level = 0; level <= deepest && take > 0; level++) {
    int leaves = 0;
    for (int i = 0; i < take && i < sizes[level]; i++) {
      if (isLeaf[level][i]) leaves++;
    }
    for (int i = 0; i < leaves; i++) lengths[order[i]]++;
    take = 2 * (take - leaves);
  }
}

void buildCanonicalCodes(const byte* lengths, int count, uint16* codes) {
  uint32 lengthCount[16] = {};
  for (int i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;
  uint32 next[16] = {};
  uint32 code = 0;
  for (int len = 1; len <= 15; len++) {
    code = (code + lengthCount[len - 1]) << 1;
    next[len] = code;
  }
  for (int i = 0; i < count; i++) {
    int len = lengths[i] & 15;
    codes[i] = len ? static_cast<uint16>(next[len]++) : 0;
  }
}

uint64 codedBits(const uint32* freqs, const byte* lengths, int count) {
  uint64 bits = 0;
  for (int i = 0; i < count; i++) {
    if (freqs[i] == 0) continue;
    if (lengths[i] == 0) return UINT64_MAX;
    bits += uint64(freqs[i]) * lengths[i];
  }
  return bits;
}

}  // namespace vekpack::lz
