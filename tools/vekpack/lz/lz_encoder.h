// LzEncoder: compresses archive entries into LZ streams (method 2.9, unpack
// version 29) that the module's Unpacker decodes.
//
// One encoder serves a whole archive. Entries are fed one after another; each
// entry's packed bytes are a complete stream of their own, byte-aligned and
// ending with the end-of-entry code. Entries of one solid group share the
// decoder's state: later entries refer back into earlier ones (the 4 MiB
// window carries over) and reuse the previous entry's Huffman tables and
// recent distances. The first entry of a group, or any entry fed with
// continueSolid = false, starts from nothing and must be stored as a non-solid
// entry; the others must be stored with the solid flag, in the same order.
//
// Levels: 1 (fastest) to 5 (smallest). Level 0, stored data, is the archive
// writer's business and not accepted here. From level 2 on, blocks of x86
// machine code go through the x86 call/jump filter (x86_filter.h).
//
// One-shot use:
//
//   LzEncoder encoder(LzEncoder::kDefaultLevel);
//   std::vector<byte> a = encoder.encodeEntry(dataA, sizeA, false);  // non-solid
//   std::vector<byte> b = encoder.encodeEntry(dataB, sizeB, true);   // solid after a
//
// Streaming use, for entries too large to hold in memory:
//
//   encoder.beginEntry(continueSolid);
//   while (...) { encoder.feed(piece, n); encoder.takeOutput(out); }
//   encoder.finishEntry();
//   encoder.takeOutput(out);
//
// Not thread-safe; memory use is about 60 MiB once the first entry is fed.
#pragma once

#include <memory>
#include <vector>

#include "archive/block_headers.h"
#include "platform/defs.h"

namespace vekpack {

namespace lz {
class Encoder;
}

class LzEncoder {
 public:
  static constexpr int kFastestLevel = 1;
  static constexpr int kDefaultLevel = 3;
  static constexpr int kBestLevel = 5;
  // Unpack version to store for the entries this encoder writes.
  static constexpr int kUnpackVersion = 29;

  // level is clamped to 1..5.
  explicit LzEncoder(int level = kDefaultLevel);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Packs one whole entry. continueSolid: the entry continues the solid
  // group of the previous one; false (or no previous entry) starts a new group.
  std::vector<byte> encodeEntry(const byte* data, size_t size, bool continueSolid);

  // Starts a new solid group: the next entry starts from nothing whatever
  // its continueSolid says.
  void resetGroup();

  // Streaming: beginEntry, any number of feed calls, finishEntry. Packed
  // bytes become available as the input is processed; takeOutput appends
  // those produced so far to `out`.
  void beginEntry(bool continueSolid);
  void feed(const byte* data, size_t size);
  void finishEntry();
  void takeOutput(std::vector<byte>& out);

  // The x86 filter: blocks that look like x86 machine code have their call
  // and jump targets made absolute before compression (on by default from
  // level 2). Takes effect at the next entry.
  void setX86Filter(bool on);
  // Input bytes that went through the x86 filter so far.
  uint64 x86FilteredBytes() const;

  int level() const { return encoderLevel; }
  // Method byte to store for the entries: 0x31 (level 1) to 0x35 (level 5);
  // 0x30 is stored data.
  byte method() const { return static_cast<byte>(kMethodStored + encoderLevel); }

 private:
  int encoderLevel;
  std::unique_ptr<lz::Encoder> impl;
};

}  // namespace vekpack
