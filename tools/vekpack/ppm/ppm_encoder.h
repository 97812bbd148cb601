// PpmEncoder: compresses archive entries into PPMd streams (method 2.9, unpack
// version 29) that the module's Unpacker decodes.
//
// The encoder runs the decoder's own context model (unpack/ppm_model.h) with
// the carry-less range encoder that matches its range decoder, so both sides
// see the same probabilities and restart at the same byte when the model's
// heap runs out. Each entry's packed bytes are one PPMd block: the block
// header, the coded bytes (a byte equal to the block's escape byte is sent as
// the escape byte and a literal code) and the end-of-entry code.
//
// Solid groups: the first entry of a group (or any entry fed with
// continueSolid = false) starts a new model with a header carrying the reset
// flag, order, heap size and escape byte, and must be stored as a non-solid
// entry. Later entries continue the model: their header only restarts the
// range coder, and they must be stored solid, in order. When a group grows
// well beyond what its heap was sized for, a later entry starts a new model
// with a larger heap (its header carries the reset flag again).
//
//   PpmEncoder encoder;
//   std::vector<byte> a = encoder.encodeEntry(dataA, sizeA, false);  // non-solid
//   std::vector<byte> b = encoder.encodeEntry(dataB, sizeB, true);   // solid after a
//
// Streaming use, for entries too large to hold in memory: the entry's size
// and its first bytes (min(size, kSampleSize), which choose the escape byte)
// are given first, then the whole entry in pieces, from its first byte:
//
//   encoder.beginEntry(first, n, size, continueSolid);
//   while (...) { encoder.feed(piece, k); encoder.takeOutput(out); }
//   encoder.finishEntry();
//   encoder.takeOutput(out);
//
// Not thread-safe; memory use is the model's heap (up to maxHeapMb MiB).
#pragma once

#include <memory>
#include <vector>

#include "platform/defs.h"

namespace ppm {
class PpmModel;
}

namespace vekpack {

class PpmEncoder {
 public:
  // Chosen by measurement on manual pages and documentation; see the block
  // comment in the .cpp.
  static constexpr int kDefaultOrder = 12;
  static constexpr uint32 kDefaultMaxHeapMb = 64;
  static constexpr int kUnpackVersion = 29;

  // order: 2..64 (rounded to one the block header can carry); maxHeapMb:
  // 1..256, the largest heap a group may ask the decoder for.
  explicit PpmEncoder(int order = kDefaultOrder, uint32 maxHeapMb = kDefaultMaxHeapMb);
  ~PpmEncoder();
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  std::vector<byte> encodeEntry(const byte* data, size_t size, bool continueSolid);

  // Bytes of an entry's start that choose a new model's escape byte.
  static constexpr size_t kSampleSize = 1 << 20;
  // Streaming (see above): `sample` holds the entry's first
  // min(size, kSampleSize) bytes.
  void beginEntry(const byte* sample, size_t sampleSize, uint64 size, bool continueSolid);
  void feed(const byte* data, size_t size);
  void finishEntry();
  // Appends the packed bytes produced so far to `out`.
  void takeOutput(std::vector<byte>& out);
  // One PPMd block coding exactly `symbols` with the model, escape bytes and
  // control codes included as given, and no end code: for streams that use
  // the control codes themselves. A block that starts a model takes
  // `newEscape` as its escape byte (-1: chosen as for an entry).
  std::vector<byte> encodeSymbols(const byte* symbols, size_t size, bool continueSolid, int newEscape = -1);
  // The next entry starts a new model whatever its continueSolid says.
  void resetGroup() { groupOpen = false; }

  int order() const { return modelOrder; }
  // Heap size (MiB) of the current group's model, 0 before the first entry.
  uint32 heapMb() const { return groupHeapMb; }

  // The heap a model of `bytes` input is given: enough that text of that
  // size rarely fills it, at least 1 MiB, at most maxHeapMb.
  uint32 heapFor(uint64 bytes) const;

 private:
  class RangeEncoder;
  // Writes the block header (starting or continuing the model) into the
  // coder's output and restarts the coder.
  void startBlock(const byte* sample, size_t sampleSize, uint64 size, bool continueSolid, int newEscape);
  std::vector<byte> finishBlock();
  void encodeSymbol(byte symbol);

  int modelOrder;
  uint32 maxHeapMb;
  std::unique_ptr<ppm::PpmModel> model;
  std::unique_ptr<RangeEncoder> coder;
  bool groupOpen = false;
  uint32 groupHeapMb = 0;
  uint64 groupBytes = 0;
  byte escape = 2;
};

}  // namespace vekpack
