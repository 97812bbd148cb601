// MatchFinder: the encoder's history and its index of earlier positions.
//
// It holds the bytes of the current solid group (at least the last window's
// worth before the search position, plus what has been appended and not yet
// searched) and one of two indexes over the strings starting at each position,
// both rooted per 3-byte hash:
// - hash chains (each position links to the previous one with the same hash):
//   indexing costs one store, so positions inside matches are cheap to skip;
//   the fastest levels use them;
// - binary search trees: sorted trees give every useful match length on one
//   walk instead of revisiting shorter candidates, and reach the best match
//   where chains of common strings (text) are too long to walk; indexing is
//   a walk too.
// A small direct table remembers the last position of each byte pair for
// two-byte matches, which the stream codes cheaply at distances up to 256.
//
// A tree stays sorted only if every position is inserted with its whole
// comparison length (niceLength bytes) in view. A search closer than that to
// the end of the data, as at the end of an entry whose solid successor is
// not appended yet, walks the tree without changing it; such positions are
// inserted, in order, once enough data follows them. Inserting a position on
// what its string looks like so far would misplace it once the rest arrives,
// and a later walk, which skips the prefix its bounds share, would then report
// matches that are not there.
//
// Positions are absolute 32-bit counters that keep growing across solid
// groups, so a new group only moves `groupStart` and stale entries fail the
// range check instead of having to be cleared. Position 0 means "none"; when
// the counter nears its limit every stored position is moved down at once.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/defs.h"

namespace vekpack::lz {

struct Match {
  uint32 length;
  uint32 distance;
};

class MatchFinder {
 public:
  // Largest number of bytes one append may add.
  static constexpr uint32 kMaxAppend = 1 << 20;
  // Longest match the finder reports or measures.
  static constexpr uint32 kMaxLength = 260;
  // Most matches one search reports.
  static constexpr int kMaxMatches = 64;

  MatchFinder();
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // depth: candidates visited per search; niceLength: a match this long ends
  // the search (and is not extended by the walk); hashBits: size of the root
  // table; binaryTree: trees instead of chains.
  void configure(int depth, uint32 niceLength, int hashBits, bool binaryTree);
  // Trees: once a search has found a match of `length` bytes, it visits at
  // most `depthAfter` more nodes. In data that repeats itself a long walk
  // after a good match mostly finds the same string again, a little longer.
  void setGoodMatch(uint32 length, int depthAfter) {
    goodLength = length;
    goodDepth = std::max(depthAfter, 1);
  }

  // Forgets the history: later searches find nothing before this point.
  void startGroup();
  // Adds bytes at the end of the history (size ≤ kMaxAppend).
  void append(const byte* data, size_t size);

  // Absolute position of the next search, of the end of the data, and of the
  // start of the current group.
  uint32 position() const { return nextPos; }
  uint32 end() const { return dataEnd; }
  uint32 groupStart() const { return groupFirst; }
  const byte* at(uint32 pos) const { return buffer.data() + (pos - bufferBase); }

  // Searches at position(), indexes it and steps to the next position.
  // Stores matches of length ≥ 3 by increasing length and returns how many;
  // *shortDistance gets the distance (≤ 256) of the latest earlier occurrence
  // of the next two bytes, or 0.
  int findMatches(Match* matches, uint32* shortDistance);
  // Indexes `count` positions without reporting matches.
  void skip(uint32 count);

  // Length of the match at distance `distance` from `pos`, up to `limit`;
  // 0 when the distance reaches before the group or the window.
  uint32 matchLength(uint32 pos, uint32 distance, uint32 limit) const;

  // Moves every position down once the counter passes this; tests lower it.
  void setRebaseLimit(uint32 limit) { rebaseLimit = limit; }

 private:
  // Searches the tree for the string at `cur`; with `insert`, also makes
  // it the root of its hash's tree.
  void searchTree(uint32 cur, uint32 lenLimit, Match* matches, int* count, bool insert);
  // Inserts the positions before nextPos that were left out for lack of data,
  // as far as the data now reaches.
  void indexPending();
  void searchChain(uint32 lenLimit, Match* matches, int* count);
  void rebase();
  // Checked builds (VEK_CHECK_MATCHES: the sanitizer build and the encoder
  // fuzzer) hold every reported match against the data and abort on one that
  // is not there: a wrong match is silent data loss, found first here rather
  // than by a round trip that happens to reach it.
  void checkMatches(uint32 pos, uint32 avail, const Match* matches, int count) const;
  uint32 hash3(const byte* p) const {
    uint32 v = p[0] | (p[1] << 8) | (p[2] << 16);
    return (v * 2654435761u) >> (32 - hashBits);
  }

  std::vector<byte> buffer;
  uint32 bufferBase = 1;  // absolute position of buffer[0]
  uint32 dataEnd = 1;
  uint32 nextPos = 1;
  uint32 groupFirst = 1;
  uint32 treeEnd = 1;  // trees: positions of the group below this are inserted
  uint32 rebaseLimit = 0xE0000000u;

  int depth = 16;
  uint32 niceLength = 64;
  uint32 goodLength = kMaxLength + 1;
  int goodDepth = 0;
  int hashBits = 16;
  bool binaryTree = true;
  std::vector<uint32> head;      // 3-byte hash → newest position
  std::vector<uint32> pairHead;  // byte pair → newest position
  // Trees: two children per position; chains: one link per position. Both
  // cyclic over the window.
  std::vector<uint32> tree;
};

}  // namespace vekpack::lz
