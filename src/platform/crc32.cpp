// CRC-32 by slicing-by-8: eight tables let the loop fold eight input bytes
// per step, with the same result as the one-table byte loop. The tables are
// computed on first use rather than stored in the module.
#include "platform/crc32.h"

namespace {

struct CrcTables {
  uint32 t[8][256];
  CrcTables() {
    for (uint32 i = 0; i < 256; i++) {
      uint32 c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (uint32 i = 0; i < 256; i++) {
      for (int s = 1; s < 8; s++) t[s][i] = t[0][t[s - 1][i] & 0xFF] ^ (t[s - 1][i] >> 8);
    }
  }
};

const CrcTables& tables() {
  static const CrcTables instance;
  return instance;
}

}  // namespace

uint32 crc32(uint32 crc, const void* data, size_t size) {
  const CrcTables& tb = tables();
  const byte* p = static_cast<const byte*>(data);
  // Byte steps up to an 8-byte boundary, then 8 bytes per step.
  for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++)
    crc = tb.t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  for (; size >= 8; size -= 8, p += 8) {
    uint32 lo = crc ^ (uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
    uint32 hi = uint32(p[4]) | uint32(p[5]) << 8 | uint32(p[6]) << 16 | uint32(p[7]) << 24;
    crc = tb.t[7][lo & 0xFF] ^ tb.t[6][(lo >> 8) & 0xFF] ^ tb.t[5][(lo >> 16) & 0xFF] ^
          tb.t[4][lo >> 24] ^ tb.t[3][hi & 0xFF] ^ tb.t[2][(hi >> 8) & 0xFF] ^
          tb.t[1][(hi >> 16) & 0xFF] ^ tb.t[0][hi >> 24];
  }
  for (; size > 0; size--, p++) crc = tb.t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}
