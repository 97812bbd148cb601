// libFuzzer harness for vekpack's encoders: the input becomes a few files,
// packed at a level and in a grouping the input chooses, and every entry
// must decode with the module's decoder to exactly its bytes. A mismatch
// aborts, so the fuzzer reports it like a crash.
//
// Input layout:
//   byte 0: level and mode. Bits 0-2 (mod 6): levels 1 to 5 with the LZ
//           encoder alone, or 6 for vekpack's -m5 coder choice (PPMd and LZ,
//           here the smaller per entry); bit 3: solid; bit 4: x86 filter (LZ encoder only);
//           bit 5: fed in pieces (streaming); bits 6-7: repeats (below).
//   byte 1: bits 0-5: file count, 1 to 64; bit 6: the decoder reads its
//           packed bytes in pieces of 48; bit 7: the repeats apply to the
//           list of files rather than to each file.
//   then a 16-bit little-endian length per file but the last (taken modulo
//   what is left), then the bytes, split by those lengths.
// Repeats: each file is its own bytes 1, 4, 16 or 64 times over, each copy
// with one byte changed, so that short inputs give the long, near-identical
// strings (deep match-finder trees, recent distances, entries that refer
// back into one another) where encoders go wrong. Repeating the list instead
// gives many entry ends in a solid stream over the same bytes, each ending
// where the next entry's data is not appended yet: the state in which the
// match finder once reported matches that were not in the data. Inputs that
// would expand past kMaxTotal bytes are skipped, to keep runs fast.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/unpacker.h"
#include "vekpack/compress_hook.h"
#include "vekpack/lz/lz_encoder.h"

namespace {

using Bytes = std::vector<byte>;

constexpr size_t kMaxTotal = 1 << 20;

class MemoryIO : public UnpackIO {
 public:
  void start(const Bytes& packed, const Bytes& expected, size_t piece) {
    input = &packed;
    readPos = 0;
    pieceSize = piece;
    want = &expected;
    produced = 0;
  }
  int readPacked(byte* buffer, int count) override {
    size_t n = std::min({size_t(count), pieceSize, input->size() - readPos});
    memcpy(buffer, input->data() + readPos, n);
    readPos += n;
    return int(n);
  }
  void writeUnpacked(const byte* buffer, size_t count) override {
    if (produced + count > want->size() || memcmp(buffer, want->data() + produced, count) != 0) {
      fprintf(stderr, "entry decodes wrong near offset %zu\n", produced);
      abort();
    }
    produced += count;
  }
  size_t produced = 0;

 private:
  const Bytes* input = nullptr;
  size_t readPos = 0;
  size_t pieceSize = 0;
  const Bytes* want = nullptr;
};

Bytes expand(const uint8_t* data, size_t size, int repeats) {
  Bytes out;
  for (int r = 0; r < repeats; r++) {
    size_t at = out.size();
    out.insert(out.end(), data, data + size);
    if (r > 0 && size > 0) out[at + (size_t(r) * 7919) % size] ^= byte(r);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int mode = (data[0] & 7) % 6;
  const bool solid = data[0] & 8;
  const bool x86 = data[0] & 16;
  const bool streaming = data[0] & 32;
  const int repeats = 1 << 2 * (data[0] >> 6);  // 1, 4, 16, 64
  const int files = (data[1] & 63) + 1;
  const size_t readPiece = data[1] & 64 ? 48 : 1 << 20;
  const bool repeatList = data[1] & 128;
  data += 2;
  size -= 2;
  if (size * size_t(repeats) > kMaxTotal) return 0;

  std::vector<Bytes> inputs;
  for (int i = 0; i < files; i++) {
    size_t length = size;
    if (i + 1 < files) {
      if (size < 2) break;
      length = (data[0] | data[1] << 8) % (size - 1);
      data += 2;
      size -= 2;
      length = std::min(length, size);
    }
    inputs.push_back(expand(data, length, repeatList ? 1 : repeats));
    data += length;
    size -= length;
  }
  if (repeatList) {
    const size_t count = inputs.size();
    for (int r = 1; r < repeats; r++) {
      for (size_t i = 0; i < count; i++) inputs.push_back(inputs[i]);
    }
  }

  // Encoders and decoder live across inputs, as in a vekpack run with many
  // groups (and because setting up their tables for each input would cost
  // more than the round trip): every input starts a new group, which must
  // not depend on what came before.
  static vekpack::LzEncoder* encoders[5];
  static vekpack::CompressHook* best;
  static MemoryIO io;
  static Unpacker* unpacker;
  if (unpacker == nullptr) {
    for (int l = 0; l < 5; l++) encoders[l] = new vekpack::LzEncoder(l + 1);
    best = new vekpack::CompressHook(5);
    // The smaller coder wins, as small inputs would never clear the real
    // rule's bars: every switch between PPMd and LZ stays in reach.
    best->setPpmRule(0, 1);
    unpacker = new Unpacker(io);
    unpacker->init();
  }
  const int level = mode + 1;  // 6: vekpack's -m5
  vekpack::LzEncoder& lz = *encoders[std::min(level, 5) - 1];
  lz.setX86Filter(x86);
  for (size_t i = 0; i < inputs.size(); i++) {
    const Bytes& in = inputs[i];
    bool continueSolid = solid && i > 0;
    Bytes packed;
    if (level == 6) {
      packed = best->pack(in, continueSolid);
    } else if (streaming) {
      lz.beginEntry(continueSolid);
      for (size_t at = 0, piece = 1; at < in.size(); piece = piece * 5 % 1021 + 1) {
        size_t n = std::min(piece, in.size() - at);
        lz.feed(in.data() + at, n);
        lz.takeOutput(packed);
        at += n;
      }
      lz.finishEntry();
      lz.takeOutput(packed);
    } else {
      packed = lz.encodeEntry(in.data(), in.size(), continueSolid);
    }
    io.start(packed, in, readPiece);
    unpacker->setUnpackedSize(int64(in.size()));
    unpacker->unpack(vekpack::LzEncoder::kUnpackVersion, continueSolid);
    if (io.produced != in.size()) {
      fprintf(stderr, "entry %zu of %zu (level %d%s): %zu of %zu bytes decoded\n", i, inputs.size(), level,
              solid ? ", solid" : "", io.produced, in.size());
      abort();
    }
  }
  return 0;
}
