// BitWriter: appends bit fields to a byte vector, most significant bit first
// within each byte and each field, which is the order the decoder's bit reader
// consumes them in.
#pragma once

#include <vector>

#include "platform/defs.h"

namespace vekpack::lz {

class BitWriter {
 public:
  explicit BitWriter(std::vector<byte>& sink) : out(sink) {}

  // Writes the low `count` bits of `value` (count 0..32), top bit first.
  void write(uint32 value, int count) {
    if (count == 0) return;
    pending = (pending << count) | (value & (count == 32 ? 0xFFFFFFFFu : (1u << count) - 1));
    pendingBits += count;
    while (pendingBits >= 8) {
      pendingBits -= 8;
      out.push_back(static_cast<byte>(pending >> pendingBits));
    }
  }

  // Pads with zero bits up to the next byte boundary.
  void alignToByte() {
    if (pendingBits > 0) write(0, 8 - pendingBits);
  }

  // Bits written so far, including the pending ones.
  uint64 bitCount() const { return out.size() * 8ull + pendingBits; }

 private:
  std::vector<byte>& out;
  uint64 pending = 0;   // the last pendingBits bits are not yet in `out`
  int pendingBits = 0;  // 0..7 between calls
};

}  // namespace vekpack::lz
