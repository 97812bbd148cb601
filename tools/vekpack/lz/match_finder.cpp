// Binary-tree match finder (see match_finder.h).
//
// Each indexed position owns two child links in `tree`, at its position modulo
// the window: the roots of the subtrees of earlier strings that sort below and
// above it. A search walks down from the hash root comparing strings; every
// visited node is re-hung under the new position, which becomes the root, so
// searching and indexing are one walk. The walk resumes each comparison at the
// shorter of the two common-prefix lengths known for its bounds, since every
// string in the remaining subtree shares at least that much with the new one.
#include "vekpack/lz/match_finder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vekpack/lz/lz_symbols.h"

namespace vekpack::lz {

namespace {

constexpr uint32 kTreeMask = kWindowSize - 1;
constexpr size_t kBufferSize = kWindowSize + 4 * MatchFinder::kMaxAppend;

// Extends a common prefix of `a` and `b` from `len` up to `limit`, eight
// bytes per comparison: the first differing byte of a word is its lowest set
// byte of the XOR on a little-endian machine.
inline uint32 extendMatch(const byte* a, const byte* b, uint32 len, uint32 limit) {
  while (len + 8 <= limit) {
    uint64 x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + static_cast<uint32>(__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) len++;
  return len;
}

}  // namespace

MatchFinder::MatchFinder() = default;

void MatchFinder::configure(int newDepth, uint32 newNiceLength, int newHashBits, bool newBinaryTree) {
  binaryTree = newBinaryTree;
  depth = std::max(newDepth, 1);
  niceLength = std::clamp<uint32>(newNiceLength, 8, kMaxLength);
  if (newHashBits != hashBits || head.empty()) {
    hashBits = newHashBits;
    head.assign(size_t(1) << hashBits, 0);
  }
}

void MatchFinder::startGroup() {
  groupFirst = nextPos = treeEnd = dataEnd;
  bufferBase = dataEnd;
}

void MatchFinder::append(const byte* data, size_t size) {
  if (size == 0) return;
  if (buffer.empty()) {
    buffer.resize(kBufferSize);
    pairHead.assign(1 << 16, 0);
    tree.assign(size_t(binaryTree ? 2 : 1) * kWindowSize, 0);
    if (head.empty()) head.assign(size_t(1) << hashBits, 0);
  }
  if (uint64(dataEnd) + size > rebaseLimit) rebase();
  if (dataEnd - bufferBase + size > buffer.size()) {
    // Keep the window behind the search position and everything after it.
    uint32 keepFrom = std::max({groupFirst, bufferBase, nextPos > kWindowSize ? nextPos - kWindowSize : 1u});
    std::memmove(buffer.data(), at(keepFrom), dataEnd - keepFrom);
    bufferBase = keepFrom;
  }
  // Callers append at most kMaxAppend bytes beyond less than 3·kMaxAppend of
  // unsearched data, which always fits after the move above.
  std::memcpy(buffer.data() + (dataEnd - bufferBase), data, size);
  dataEnd += static_cast<uint32>(size);
}

void MatchFinder::rebase() {
  if (nextPos <= kWindowSize + 1) return;
  uint32 keepFrom = std::max({groupFirst, bufferBase, nextPos - kWindowSize});
  std::memmove(buffer.data(), at(keepFrom), dataEnd - keepFrom);
  bufferBase = keepFrom;
  // The tree's slots are positions modulo the window, so moving every
  // position by a multiple of the window keeps each node in its slot.
  uint32 delta = (nextPos - kWindowSize - 1) / kWindowSize * kWindowSize;
  if (delta == 0) return;
  auto down = [delta](uint32& v) { v = v > delta ? v - delta : 0; };
  for (uint32& v : head) down(v);
  for (uint32& v : pairHead) down(v);
  for (uint32& v : tree) down(v);
  bufferBase -= delta;
  dataEnd -= delta;
  nextPos -= delta;
  treeEnd -= delta;
  groupFirst = groupFirst > delta ? groupFirst - delta : 1;
}

int MatchFinder::findMatches(Match* matches, uint32* shortDistance) {
  uint32 avail = dataEnd - nextPos;
  *shortDistance = 0;
  int count = 0;
  if (avail >= 2) {
    const byte* p = at(nextPos);
    uint32 pair = p[0] | (p[1] << 8);
    uint32 candidate = pairHead[pair];
    if (candidate >= groupFirst && nextPos - candidate <= kMaxShortDistance) {
      *shortDistance = nextPos - candidate;
    }
    pairHead[pair] = nextPos;
  }
  if (avail >= 3) {
    if (binaryTree) {
      indexPending();
      // Insert only with the full comparison length in view; otherwise
      // search without changing the tree and leave the position pending.
      bool insert = treeEnd == nextPos && avail >= niceLength;
      searchTree(nextPos, std::min(avail, niceLength), matches, &count, insert);
      if (insert) treeEnd = nextPos + 1;
    } else {
      searchChain(std::min(avail, niceLength), matches, &count);
    }
  }
#ifdef VEK_CHECK_MATCHES
  checkMatches(nextPos, avail, matches, count);
#endif
  nextPos++;
  return count;
}

void MatchFinder::checkMatches(uint32 pos, uint32 avail, const Match* matches, int count) const {
  uint32 previous = 0;
  for (int i = 0; i < count; i++) {
    const Match& m = matches[i];
    bool inRange = m.length >= 3 && m.length <= std::min(avail, kMaxLength) && m.length > previous && m.distance >= 1 &&
                   m.distance <= kMaxDistance && m.distance <= pos - groupFirst && pos - m.distance >= bufferBase;
    if (!inRange || std::memcmp(at(pos), at(pos - m.distance), m.length) != 0) {
      std::fprintf(stderr,
                   "match finder: a reported match at position %u (length %u, distance %u) is not in the data\n",
                   pos - groupFirst, m.length, m.distance);
      std::abort();
    }
    previous = m.length;
  }
}

void MatchFinder::indexPending() {
  while (treeEnd < nextPos && dataEnd - treeEnd >= niceLength) {
    searchTree(treeEnd, niceLength, nullptr, nullptr, true);
    treeEnd++;
  }
}

void MatchFinder::skip(uint32 count) {
  while (count-- > 0) {
    uint32 avail = dataEnd - nextPos;
    if (avail >= 2) {
      const byte* p = at(nextPos);
      pairHead[p[0] | (p[1] << 8)] = nextPos;
    }
    if (avail >= 3) {
      if (binaryTree) {
        indexPending();
        if (treeEnd == nextPos && avail >= niceLength) {
          searchTree(nextPos, niceLength, nullptr, nullptr, true);
          treeEnd = nextPos + 1;
        }
      } else {
        uint32& root = head[hash3(at(nextPos))];
        tree[nextPos & kTreeMask] = root;
        root = nextPos;
      }
    }
    nextPos++;
  }
}

void MatchFinder::searchTree(uint32 cur, uint32 lenLimit, Match* matches, int* count, bool insert) {
  const byte* cp = at(cur);
  uint32& root = head[hash3(cp)];
  uint32 candidate = root;
  // Without insert the walk takes the same path and writes nothing: its links
  // go to a scratch pair.
  uint32 scratch[2];
  uint32* lowLink = insert ? &tree[2 * (cur & kTreeMask)] : &scratch[0];  // where the next smaller string hangs
  uint32* highLink = insert ? lowLink + 1 : &scratch[1];                  // where the next larger string hangs
  if (insert) root = cur;
  uint32 lowLen = 0, highLen = 0;
  uint32 best = 2;
  for (int steps = depth;; steps--) {
    if (candidate < groupFirst || cur - candidate > kMaxDistance || steps == 0) {
      *lowLink = *highLink = 0;
      return;
    }
    uint32* node = &tree[2 * (candidate & kTreeMask)];
    const byte* mp = at(candidate);
    uint32 len = std::min(lowLen, highLen);
    if (mp[len] == cp[len]) {
      len = extendMatch(mp, cp, len + 1, lenLimit);
      if (matches && len > best) {
        best = len;
        if (*count == kMaxMatches) --*count;
        matches[(*count)++] = {len, cur - candidate};
        if (len >= goodLength && steps > goodDepth) steps = goodDepth;
      }
      if (len >= lenLimit) {
        // Same string as far as we look: the new node takes over both subtrees.
        *lowLink = node[0];
        *highLink = node[1];
        return;
      }
    }
    if (mp[len] < cp[len]) {
      *lowLink = candidate;
      lowLink = insert ? node + 1 : &scratch[0];
      candidate = node[1];
      lowLen = len;
    } else {
      *highLink = candidate;
      highLink = insert ? node : &scratch[1];
      candidate = node[0];
      highLen = len;
    }
  }
}

void MatchFinder::searchChain(uint32 lenLimit, Match* matches, int* count) {
  const uint32 cur = nextPos;
  const byte* cp = at(cur);
  uint32& root = head[hash3(cp)];
  uint32 candidate = root;
  tree[cur & kTreeMask] = candidate;
  root = cur;
  uint32 best = 2;
  for (int steps = depth; steps > 0; steps--) {
    if (candidate < groupFirst || cur - candidate > kMaxDistance) return;
    const byte* mp = at(candidate);
    // A longer match must also agree at the current best length.
    if (mp[best] == cp[best] && mp[0] == cp[0]) {
      uint32 len = extendMatch(mp, cp, 0, lenLimit);
      if (len > best) {
        best = len;
        if (*count == kMaxMatches) --*count;
        matches[(*count)++] = {len, cur - candidate};
        if (len >= lenLimit) return;
      }
    }
    uint32 next = tree[candidate & kTreeMask];
    // Links older than the window may have been overwritten by newer positions.
    if (next >= candidate) return;
    candidate = next;
  }
}

uint32 MatchFinder::matchLength(uint32 pos, uint32 distance, uint32 limit) const {
  if (distance == 0 || distance > kMaxDistance || distance > pos - groupFirst) return 0;
  limit = std::min(limit, dataEnd - pos);
  const byte* a = at(pos);
  const byte* b = a - distance;
  return extendMatch(a, b, 0, limit);
}

}  // namespace vekpack::lz
