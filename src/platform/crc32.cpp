// CRC-32 by slicing-by-8: eight tables let the loop fold eight input bytes
// per step, with the same result as the one-table byte loop. The tables are
// computed on first use rather than stored in the module.
//
// On x86 processors with carry-less multiplication, long buffers go through
// a folding loop instead (four 128-bit lanes folded 64 bytes a step, then a
// Barrett reduction to 32 bits), several times faster than the tables; the
// result is the same bit for bit.
#include "platform/crc32.h"

#include "platform/byte_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VEK_CRC_CLMUL 1
#endif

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

#ifdef VEK_CRC_CLMUL
// Folding constants for the reflected polynomial: x^(4*128+32), x^(4*128-32),
// x^(128+32), x^(128-32), x^64 modulo P, then P and its Barrett quotient.
#define VEK_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VEK_CLMUL_TARGET inline __m128i load(const byte* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// x times the two constants of k, folded onto `next`.
VEK_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// `size` is a multiple of 16 and at least 64.
VEK_CLMUL_TARGET uint32 crc32Clmul(uint32 crc, const byte* p, size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
  const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; size -= 64, p += 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  for (; size >= 16; size -= 16, p += 16) x1 = fold(x1, k3k4, load(p));

  // 128 bits to 64, then to 32 by Barrett reduction.
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask32);
  x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  x2 = _mm_and_si128(x1, mask32);
  x2 = _mm_clmulepi64_si128(x2, poly, 0x10);
  x2 = _mm_and_si128(x2, mask32);
  x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return uint32(_mm_extract_epi32(x1, 1));
}

// Asked of cpuid directly: the compiler's __builtin_cpu_supports brings a
// processor model table of several kilobytes into the module.
bool detectClmul() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool pclmul = (ecx & (1u << 1)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  return pclmul && sse41;
}

bool haveClmul() {
  static const bool have = detectClmul();
  return have;
}
#endif

}  // namespace

uint32 crc32(uint32 crc, const void* data, size_t size) { return crc32Portable(crc, data, size, true); }

uint32 crc32Portable(uint32 crc, const void* data, size_t size, bool allowClmul) {
  const CrcTables& tb = tables();
  const byte* p = static_cast<const byte*>(data);
  // Byte steps up to an 8-byte boundary, then 8 bytes per step.
  for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++)
    crc = tb.t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
#ifdef VEK_CRC_CLMUL
  if (allowClmul && size >= 256 && haveClmul()) {
    size_t whole = size & ~size_t(15);
    crc = crc32Clmul(crc, p, whole);
    p += whole;
    size -= whole;
  }
#endif
  for (; size >= 8; size -= 8, p += 8) {
    uint32 lo = crc ^ load32le(p);
    uint32 hi = load32le(p + 4);
    crc = tb.t[7][lo & 0xFF] ^ tb.t[6][(lo >> 8) & 0xFF] ^ tb.t[5][(lo >> 16) & 0xFF] ^ tb.t[4][lo >> 24] ^
          tb.t[3][hi & 0xFF] ^ tb.t[2][(hi >> 8) & 0xFF] ^ tb.t[1][(hi >> 16) & 0xFF] ^ tb.t[0][hi >> 24];
  }
  for (; size > 0; size--, p++) crc = tb.t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}
