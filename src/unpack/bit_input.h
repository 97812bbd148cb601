// BitInput: the bit reader every decoder of packed data reads through.
//
// Bits are taken most significant first within a byte, bytes in increasing
// order, so an n-bit value arrives with its top bit first. The reader never
// fetches anything itself: its owner fills `buffer` (the LZ decoder from the
// data pipeline, the filter code reader from a record) and moves `bytePos`
// back when it compacts the buffer.
//
// State:
//   buffer   kMaxInput bytes of packed input plus kSpareBytes that stay
//            readable. Zeroed once when allocated, so whatever a decoder sees
//            past the valid data is the same from run to run.
//   bytePos  index of the byte that holds the next unread bit.
//   bitPos   bits of that byte already consumed (0..7), from its top bit.
//
// Decoders may run a few bytes past the valid data before their next refill
// notices (the LZ loop at most one pass of its loop, about 8 bytes; the table
// header about 24). Peeks within the spare bytes are therefore plain loads;
// a peek further out (only a corrupt stream read without any refill check
// gets there) sees zero bits instead of touching memory outside the buffer.
#pragma once

#include "platform/byte_order.h"
#include "platform/defs.h"

class BitInput {
 public:
  static constexpr int kMaxInput = 0x8000;
  static constexpr int kSpareBytes = 64;
  // A peek loads this many bytes from the byte of its first bit.
  static constexpr int kPeekBytes = 4;
  // The decoding loops refill once fewer than this many bytes of valid
  // input are left past bytePos (unpacker.h shows what it covers).
  static constexpr int kRefillMargin = 30;

  // Bytes from bytePos that hold the next `bits` bits, whatever bitPos is:
  // a refill check that leaves at least this many unread bytes lets that
  // many bits be consumed before the next check.
  static constexpr int bytesHolding(int bits) { return (7 + bits + 7) / 8; }

  BitInput();
  ~BitInput();
  BitInput(const BitInput&) = delete;
  BitInput& operator=(const BitInput&) = delete;

  void reset() {
    bytePos = 0;
    bitPos = 0;
  }

  // The next 16 bits, not consumed.
  uint32 peekBits16() const {
    if (uint32(bytePos) > uint32(kMaxInput + kSpareBytes - kPeekBytes)) return 0;
    return peek16(buffer, uint32(bytePos) * 8 + uint32(bitPos));
  }

  // Consumes n bits, n in 0..16.
  void skipBits(uint32 n) {
    uint32 bits = uint32(bitPos) + n;
    bytePos += int32_t(bits >> 3);
    bitPos = int32_t(bits & 7);
  }

  // Reads an n-bit field, n in 0..16 (0 reads nothing and gives 0).
  uint32 getBits(uint32 n) {
    uint32 v = peekBits16() >> (16 - n);
    skipBits(n);
    return v;
  }

  void alignToByte() { skipBits((8 - uint32(bitPos)) & 7); }

  // 16 bits starting `cursor` bits into `data`; reads the four bytes from
  // cursor / 8. The hot decoding loops keep their position as one bit count
  // in a local variable and peek through this.
  static uint32 peek16(const byte* data, uint32 cursor) {
    return (load32be(data + (cursor >> 3)) << (cursor & 7)) >> 16;
  }

  int32_t bytePos = 0;
  int32_t bitPos = 0;
  byte* buffer;  // owned: kMaxInput + kSpareBytes bytes
};
