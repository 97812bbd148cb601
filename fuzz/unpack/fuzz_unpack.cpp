// Fuzz target for the decoder (LZ and PPMd blocks, filters): arbitrary bytes
// as packed data of one to three entries of a solid stream, each with an arbitrary unpacked
// size. Besides the sanitizers' checks, it stops on output beyond the size.
//
// Input layout: byte 0 picks the entry count (1..3), the unpack version and
// whether reads come in pieces of 100 bytes; then per entry four bytes of unpacked size (signed,
// little-endian; scaled up when its top bits ask for it); the rest is split
// evenly between the entries as their packed data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "unpack/unpacker.h"

namespace {

class FuzzIO : public UnpackIO {
 public:
  int readPacked(byte* buffer, int count) override {
    if (count < 0 || count > 0x8000 || count % 16 != 0) abort();
    size_t n = size - position;
    if (n > size_t(count)) n = size_t(count);
    // Reads of at most 100 bytes break the pipeline's promise that a short
    // read means the end; the decoder must stay inside its buffers anyway.
    if (shortReads && n > 100) n = 100;
    memcpy(buffer, data + position, n);
    position += n;
    return int(n);
  }
  void writeUnpacked(const byte* buffer, size_t count) override {
    // Touch every byte, so that the sanitizers see reads of the whole range.
    for (size_t i = 0; i < count; i++) sum += buffer[i];
    written += int64_t(count);
    if (written > limit) {
      fprintf(stderr, "wrote %lld bytes, limit %lld\n", (long long)written, (long long)limit);
      abort();
    }
  }

  const byte* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  bool shortReads = false;
  int64_t written = 0;
  int64_t limit = 0;
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int entries = 1 + data[0] % 3;
  int version = (data[0] & 0x10) ? 36 : 29;
  size_t header = 1 + 4 * size_t(entries);
  if (size < header) return 0;

  // One decoder for the whole run: creating the 4 MiB window per input
  // would dominate the time. A non-solid first entry resets everything that
  // matters; only the window bytes carry over, and they only feed output.
  static FuzzIO io;
  static Unpacker* unpacker = [] {
    Unpacker* u = new Unpacker(io);
    u->init();
    return u;
  }();

  size_t body = size - header;
  size_t share = body / size_t(entries);
  for (int e = 0; e < entries; e++) {
    const uint8_t* s = data + 1 + 4 * e;
    int32_t raw = int32_t(load32le(s));
    int64_t unpackedSize = raw;
    if ((raw & 0x60000000) == 0x60000000) unpackedSize = int64_t(raw & 0xFFFF) << 8;  // up to 16 MiB
    io.data = data + header + share * size_t(e);
    io.size = e == entries - 1 ? body - share * size_t(e) : share;
    io.position = 0;
    io.shortReads = (data[0] & 0x20) != 0;
    io.written = 0;
    io.limit = unpackedSize < 0 ? 0 : unpackedSize;
    unpacker->setUnpackedSize(unpackedSize);
    unpacker->unpack(version, e > 0);
  }
  return 0;
}
