// SHA-1 with two block transforms: the portable one below, and one built on
// the processor's SHA extensions, chosen at run time (crypt/cpu_features.h).
//
// Both keep the message schedule as a ring of sixteen 32-bit words, W(t)
// taking the slot of W(t-16). When they are told to work in place they end by
// storing the ring, W(64)..W(79), over the 64 bytes they hashed, least
// significant byte first; otherwise they only read the block.
#include "crypt/sha1.h"

#include <cstring>

#include "crypt/cpu_features.h"
#include "platform/byte_order.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define VEK_SHA1_X86 1
#endif

namespace {

inline uint32 rotl(uint32 x, int n) { return (x << n) | (x >> (32 - n)); }

// One transform over `blocks` consecutive 64-byte blocks.
using TransformFn = void (*)(uint32 state[5], byte* data, size_t blocks, bool inPlace);

// The message schedule is expanded in a loop first; the 80 steps are then
// written out, with the five working registers renamed from step to step
// instead of being moved, as every fast SHA-1 does. Expanding the schedule
// inside the written-out steps instead would double their code for no speed.
void transformPortable(uint32 state[5], byte* data, size_t blocks, bool inPlace) {
  for (; blocks != 0; --blocks, data += 64) {
    uint32 w[80];
    for (int i = 0; i < 16; i++) w[i] = load32be(data + 4 * i);
    // Three words a pass: each needs the word three back, which stays in a
    // register instead of being read back from the store just made.
    uint32 x0 = w[13], x1 = w[14], x2 = w[15];
    for (int i = 16; i < 79; i += 3) {
      w[i] = x0 = rotl(x0 ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
      w[i + 1] = x1 = rotl(x1 ^ w[i - 7] ^ w[i - 13] ^ w[i - 15], 1);
      w[i + 2] = x2 = rotl(x2 ^ w[i - 6] ^ w[i - 12] ^ w[i - 14], 1);
    }
    w[79] = rotl(x0 ^ w[71] ^ w[65] ^ w[63], 1);

    uint32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

// The rounds as a table, a few to a line: kept as laid out here.
// clang-format off
#define VEK_R1(v, x, y, z, u, i) u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + rotl(v, 5); x = rotl(x, 30);
#define VEK_R2(v, x, y, z, u, i) u += (x ^ y ^ z) + w[i] + 0x6ED9EBA1u + rotl(v, 5); x = rotl(x, 30);
#define VEK_R3(v, x, y, z, u, i) u += (((x | y) & z) | (x & y)) + w[i] + 0x8F1BBCDCu + rotl(v, 5); x = rotl(x, 30);
#define VEK_R4(v, x, y, z, u, i) u += (x ^ y ^ z) + w[i] + 0xCA62C1D6u + rotl(v, 5); x = rotl(x, 30);
#define VEK_FIVE(R, i)      \
  R(a, b, c, d, e, (i) + 0) \
  R(e, a, b, c, d, (i) + 1) \
  R(d, e, a, b, c, (i) + 2) \
  R(c, d, e, a, b, (i) + 3) \
  R(b, c, d, e, a, (i) + 4)

    VEK_FIVE(VEK_R1, 0) VEK_FIVE(VEK_R1, 5) VEK_FIVE(VEK_R1, 10) VEK_FIVE(VEK_R1, 15)
    VEK_FIVE(VEK_R2, 20) VEK_FIVE(VEK_R2, 25) VEK_FIVE(VEK_R2, 30) VEK_FIVE(VEK_R2, 35)
    VEK_FIVE(VEK_R3, 40) VEK_FIVE(VEK_R3, 45) VEK_FIVE(VEK_R3, 50) VEK_FIVE(VEK_R3, 55)
    VEK_FIVE(VEK_R4, 60) VEK_FIVE(VEK_R4, 65) VEK_FIVE(VEK_R4, 70) VEK_FIVE(VEK_R4, 75)

#undef VEK_FIVE
#undef VEK_R4
#undef VEK_R3
#undef VEK_R2
#undef VEK_R1

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    // clang-format on

    // The variant hash keeps the last 16 words of the schedule in the data.
    if (inPlace) {
      for (int i = 0; i < 16; i++) store32le(data + 4 * i, w[64 + i]);
    }
  }
}

#ifdef VEK_SHA1_X86

#if defined(__i386__)
// 32-bit Windows only promises 4-byte stack alignment; SSE spills need 16.
#define VEK_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define VEK_ALIGN_STACK
#endif

// The SHA extensions keep a, b, c, d in one register (a in the top lane) and
// e in the top lane of another; message vectors hold W(t)..W(t+3) with W(t)
// in the top lane. Each SHA1RNDS4 does four steps; its immediate picks the
// step function and constant of steps 0-19, 20-39, 40-59 or 60-79.
__attribute__((target("sha,ssse3,sse4.1"))) VEK_ALIGN_STACK void transformShaExtensions(uint32 state[5], byte* data,
                                                                                        size_t blocks, bool inPlace) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);

  for (; blocks != 0; --blocks, data += 64) {
    const __m128i abcdSave = abcd;
    const __m128i eSave = e0;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), byteSwap);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), byteSwap);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), byteSwap);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), byteSwap);
    __m128i e1;

// clang-format off
// W(t..t+3) from the four vectors before it: a holds W(t-16), b W(t-12), c W(t-8), d W(t-4).
#define VEK_SCHEDULE(a, b, c, d) a = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(a, b), c), d)
// Four steps; the two e registers take turns carrying e into the next four.
#define VEK_EVEN(m, f) e0 = _mm_sha1nexte_epu32(e0, m); e1 = abcd; abcd = _mm_sha1rnds4_epu32(abcd, e0, f);
#define VEK_ODD(m, f) e1 = _mm_sha1nexte_epu32(e1, m); e0 = abcd; abcd = _mm_sha1rnds4_epu32(abcd, e1, f);

    e0 = _mm_add_epi32(e0, m0); e1 = abcd; abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);  // steps 0-3
    VEK_ODD(m1, 0)                                     // 4-7
    VEK_EVEN(m2, 0)                                    // 8-11
    VEK_ODD(m3, 0)                                     // 12-15
    VEK_SCHEDULE(m0, m1, m2, m3); VEK_EVEN(m0, 0)      // 16-19
    VEK_SCHEDULE(m1, m2, m3, m0); VEK_ODD(m1, 1)       // 20-23
    VEK_SCHEDULE(m2, m3, m0, m1); VEK_EVEN(m2, 1)
    VEK_SCHEDULE(m3, m0, m1, m2); VEK_ODD(m3, 1)
    VEK_SCHEDULE(m0, m1, m2, m3); VEK_EVEN(m0, 1)
    VEK_SCHEDULE(m1, m2, m3, m0); VEK_ODD(m1, 1)       // 36-39
    VEK_SCHEDULE(m2, m3, m0, m1); VEK_EVEN(m2, 2)      // 40-43
    VEK_SCHEDULE(m3, m0, m1, m2); VEK_ODD(m3, 2)
    VEK_SCHEDULE(m0, m1, m2, m3); VEK_EVEN(m0, 2)
    VEK_SCHEDULE(m1, m2, m3, m0); VEK_ODD(m1, 2)
    VEK_SCHEDULE(m2, m3, m0, m1); VEK_EVEN(m2, 2)      // 56-59
    VEK_SCHEDULE(m3, m0, m1, m2); VEK_ODD(m3, 3)       // 60-63
    VEK_SCHEDULE(m0, m1, m2, m3); VEK_EVEN(m0, 3)      // 64-67
    VEK_SCHEDULE(m1, m2, m3, m0); VEK_ODD(m1, 3)       // 68-71
    VEK_SCHEDULE(m2, m3, m0, m1); VEK_EVEN(m2, 3)      // 72-75
    VEK_SCHEDULE(m3, m0, m1, m2); VEK_ODD(m3, 3)       // 76-79

#undef VEK_ODD
#undef VEK_EVEN
#undef VEK_SCHEDULE
    // clang-format on

    // e0 holds a as it was before the last four steps; its rotation is the new e.
    e0 = _mm_sha1nexte_epu32(e0, eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);

    if (inPlace) {
      // m0..m3 hold W(64)..W(79), each with its first word in the top lane.
      __m128i* out = reinterpret_cast<__m128i*>(data);
      _mm_storeu_si128(out, _mm_shuffle_epi32(m0, 0x1B));
      _mm_storeu_si128(out + 1, _mm_shuffle_epi32(m1, 0x1B));
      _mm_storeu_si128(out + 2, _mm_shuffle_epi32(m2, 0x1B));
      _mm_storeu_si128(out + 3, _mm_shuffle_epi32(m3, 0x1B));
    }
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32(_mm_extract_epi32(e0, 3));
}

#endif  // VEK_SHA1_X86

inline TransformFn chooseTransform() {
#ifdef VEK_SHA1_X86
  if (cryptFeatures().shaExtensions) return transformShaExtensions;
#endif
  return transformPortable;
}

}  // namespace

void Sha1::init() {
  state[0] = 0x67452301u;
  state[1] = 0xEFCDAB89u;
  state[2] = 0x98BADCFEu;
  state[3] = 0x10325476u;
  state[4] = 0xC3D2E1F0u;
  bitCount = 0;
}

void Sha1::update(byte* data, size_t length, bool keepInput) {
  if (length == 0) return;
  size_t used = size_t(bitCount >> 3) & 63;
  bitCount += uint64(length) << 3;
  if (used + length < 64) {
    memcpy(buffer + used, data, length);
    return;
  }
  TransformFn transform = chooseTransform();
  // The context's own buffer may always be worked in place: its bytes past
  // `used` are rewritten before they are hashed again.
  size_t head = 64 - used;
  memcpy(buffer + used, data, head);
  transform(state, buffer, 1, true);
  size_t blocks = (length - head) / 64;
  if (blocks != 0) transform(state, data + head, blocks, !keepInput);
  size_t done = head + blocks * 64;
  memcpy(buffer, data + done, length - done);
}

void Sha1::update(const byte* data, size_t length) {
  // With keepInput true nothing is written through the pointer.
  update(const_cast<byte*>(data), length, true);
}

void Sha1::finish(uint32 digest[kDigestWords], bool keepInput) {
  (void)keepInput;
  const uint64 totalBits = bitCount;
  size_t used = size_t(bitCount >> 3) & 63;
  TransformFn transform = chooseTransform();
  buffer[used++] = 0x80;
  if (used > 56) {
    memset(buffer + used, 0, 64 - used);
    transform(state, buffer, 1, true);
    used = 0;
  }
  memset(buffer + used, 0, 56 - used);
  store32be(buffer + 56, uint32(totalBits >> 32));
  store32be(buffer + 60, uint32(totalBits));
  transform(state, buffer, 1, true);
  for (int i = 0; i < kDigestWords; i++) digest[i] = state[i];
  memset(state, 0, sizeof(state));
  bitCount = 0;
  memset(buffer, 0, sizeof(buffer));
}

void Sha1::digestBytes(const uint32 digest[kDigestWords], byte out[20]) {
  for (int i = 0; i < kDigestWords; i++) store32be(out + 4 * i, digest[i]);
}
