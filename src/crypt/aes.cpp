// AES-128 decryption. The portable inverse round is four table lookups per
// column (InvSubBytes, InvShiftRows and InvMixColumns in one); the AES
// instructions, where present, do the same equivalent-inverse-cipher rounds
// with the same round keys, and in CBC mode work on eight blocks at once,
// since every plaintext block depends only on two ciphertext blocks.
#include "crypt/aes.h"

#include <cstring>

#include "crypt/aes_tables.h"
#include "crypt/cpu_features.h"
#include "platform/byte_order.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
// Compiles in the AES-instruction paths; whether they run is still chosen per call from
// cryptFeatures().
#define VEK_AES_X86 1
#endif

namespace {

// Static storage starts zeroed, so sbox[0] is 0 until buildTables has run and aesTables() can use
// it as the built flag.
AesTables gTables;

// Multiplies by 2 in GF(2^8): a shift, reduced by 0x1B when the top bit falls out; for example
// xtime(0x80) = 0x1B.
inline byte xtime(byte x) { return byte((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }
inline byte rotl8(byte x, int n) { return byte((x << n) | (x >> (8 - n))); }
// n must be 1 to 31, since a shift by 32 is undefined in C++; that is why buildTables takes row 0
// without rotating.
inline uint32 rotl32(uint32 x, int n) { return (x << n) | (x >> (32 - n)); }

// One column with y in row 0 after InvMixColumns: rows 0 to 3 get 0x0E·y, 0x09·y, 0x0D·y and
// 0x0B·y. Rotating the word left by 8·r moves y to row r.
uint32 mixColumn(const AesTables& t, byte y) {
  return uint32(aesMultiply(t, 0x0E, y)) | (uint32(aesMultiply(t, 0x09, y)) << 8) |
         (uint32(aesMultiply(t, 0x0D, y)) << 16) | (uint32(aesMultiply(t, 0x0B, y)) << 24);
}

void buildTables(AesTables& t) {
  byte x = 1;
  // x runs through the powers of the generator 3 (x ^ 2x is 3x). Its 255 powers are all the
  // non-zero bytes once each, so every non-zero byte gets a log.
  for (int i = 0; i < 255; i++) {
    t.exp[i] = x;
    t.log[x] = byte(i);
    x = byte(x ^ xtime(x));  // times 3
  }
  // Index 255 never comes from a % 255 lookup; it just holds 3^255 = 1.
  t.exp[255] = t.exp[0];
  // Zero has no logarithm; aesMultiply returns early on zero, so this entry is never used in a
  // product.
  t.log[0] = 0;

  // Each constant doubles the previous one: 01, 02, 04, ..., 80, then xtime wraps to 1B and 36.
  byte rc = 1;
  for (int i = 0; i < 10; i++) {
    t.roundConstants[i] = rc;
    rc = xtime(rc);
  }

  byte sbox[256];
  for (int v = 0; v < 256; v++) {
    // The multiplicative inverse 3^(255 - log v); for v = 1 the % 255 turns 255 into 0, giving
    // exp[0] = 1. Zero maps to zero.
    byte inverse = v == 0 ? 0 : t.exp[(255 - t.log[v]) % 255];
    // The affine step of the S-box. For v = 0 only the constant remains, so sbox[0] is non-zero
    // once built.
    sbox[v] = byte(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^ rotl8(inverse, 3) ^ rotl8(inverse, 4) ^ 0x63);
  }
  // The S-box is a permutation, so each of the 256 inverse entries is written exactly once.
  for (int v = 0; v < 256; v++) t.inverseSbox[sbox[v]] = byte(v);

  for (int v = 0; v < 256; v++) {
    // Shifts, inverse S-box and InvMixColumns for the state byte v, placed in row 0. The key table
    // at 328 skips the S-box because round keys only need InvMixColumns.
    uint32 round = mixColumn(t, t.inverseSbox[v]);
    uint32 key = mixColumn(t, byte(v));
    for (int r = 0; r < 4; r++) {
      t.inverseRound[r][v] = r == 0 ? round : rotl32(round, 8 * r);
      t.inverseMixKey[r][v] = r == 0 ? key : rotl32(key, 8 * r);
    }
  }
  // Last, since a non-zero first entry is what marks the tables as built.
  memcpy(t.sbox, sbox, sizeof(sbox));
}

#ifdef VEK_AES_X86

#if defined(__i386__)
// 32-bit Windows only promises 4-byte stack alignment; SSE spills need 16.
#define VEK_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define VEK_ALIGN_STACK
#endif

#define VEK_AES_TARGET __attribute__((target("aes,sse2"))) VEK_ALIGN_STACK

// Round key 10 first, then 9 to 1 with AESDEC, which expects the InvMixColumns'd keys that
// setDecryptKey stores, and key 0 last. This is the same order as decryptBlockPortable.
VEK_AES_TARGET inline __m128i decryptOne(const __m128i* keys, __m128i x) {
  x = _mm_xor_si128(x, keys[10]);
  for (int r = 9; r >= 1; r--) x = _mm_aesdec_si128(x, keys[r]);
  return _mm_aesdeclast_si128(x, keys[0]);
}

// The eight-lane loop keeps eight independent AESDEC chains in flight. The tail loop at 375
// handles the 0 to 7 leftover blocks one at a time.
VEK_AES_TARGET void decryptCbcInstructions(const byte (*roundKeys)[16], byte* data, size_t blocks, byte chain[16]) {
  __m128i keys[11];
  for (int r = 0; r <= 10; r++) keys[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[r]));
  __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);

  constexpr int kLanes = 8;
  for (; blocks >= kLanes; blocks -= kLanes, p += kLanes) {
    __m128i x[kLanes];
    for (int i = 0; i < kLanes; i++) x[i] = _mm_xor_si128(_mm_loadu_si128(p + i), keys[10]);
    for (int r = 9; r >= 1; r--) {
      for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdec_si128(x[i], keys[r]);
    }
    for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdeclast_si128(x[i], keys[0]);
    // Each ciphertext block is read again before its own slot is written.
    const __m128i last = _mm_loadu_si128(p + kLanes - 1);
    for (int i = kLanes - 1; i >= 1; i--) _mm_storeu_si128(p + i, _mm_xor_si128(x[i], _mm_loadu_si128(p + i - 1)));
    _mm_storeu_si128(p, _mm_xor_si128(x[0], previous));
    // The group's last ciphertext, loaded before slot 7 was overwritten, chains into the next
    // group's first block.
    previous = last;
  }
  for (; blocks != 0; --blocks, ++p) {
    const __m128i cipher = _mm_loadu_si128(p);
    _mm_storeu_si128(p, _mm_xor_si128(decryptOne(keys, cipher), previous));
    previous = cipher;
  }
  // Writing the last ciphertext back lets a later call go on with the same CBC stream.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}

VEK_AES_TARGET void decryptBlockInstructions(const byte (*roundKeys)[16], const byte input[16], byte output[16]) {
  __m128i keys[11];
  for (int r = 0; r <= 10; r++) keys[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[r]));
  __m128i x = decryptOne(keys, _mm_loadu_si128(reinterpret_cast<const __m128i*>(input)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output), x);
}

#endif  // VEK_AES_X86

}  // namespace

// Builds the tables on the first call only; later calls see the non-zero sbox[0] and return at
// once.
const AesTables& aesTables() {
  if (gTables.sbox[0] == 0) buildTables(gTables);
  return gTables;
}

// Adds logarithms modulo 255. Multiplying by 1 (log 0) gives exp[log b] = b.
byte aesMultiply(const AesTables& t, byte a, byte b) {
  if (a == 0 || b == 0) return 0;
  return t.exp[(t.log[a] + t.log[b]) % 255];
}

void aesExpandKey128(const byte key[16], uint32 words[44]) {
  const AesTables& t = aesTables();
  // Little-endian loads put key byte 4i in row 0 of column i, matching the table layout.
  for (int i = 0; i < 4; i++) words[i] = load32le(key + 4 * i);
  for (int i = 4; i < 44; i++) {
    uint32 temp = words[i - 1];
    if (i % 4 == 0) {
      // RotWord moves row 1 to row 0: a right rotation of our word.
      temp = (temp >> 8) | (temp << 24);
      // SubWord: each of the four bytes through the S-box, in place.
      temp = uint32(t.sbox[temp & 0xFF]) | (uint32(t.sbox[(temp >> 8) & 0xFF]) << 8) |
             (uint32(t.sbox[(temp >> 16) & 0xFF]) << 16) | (uint32(t.sbox[temp >> 24]) << 24);
      // The round constant enters row 0, the low byte; i / 4 - 1 runs 0 to 9 for i = 4, 8, ...,
      // 40.
      temp ^= t.roundConstants[i / 4 - 1];
    }
    words[i] = words[i - 4] ^ temp;
  }
}

Aes128::Aes128() {
  aesTables();
  memset(roundKeys, 0, sizeof(roundKeys));
}

// Keys 0 and 10 stay as expanded, because the equivalent inverse cipher only adds them. Keys 1 to
// 9 get InvMixColumns, done as four lookups XORed together since the transform is linear.
void Aes128::setDecryptKey(const byte key[16]) {
  const AesTables& t = aesTables();
  uint32 words[44];
  aesExpandKey128(key, words);
  for (int r = 0; r <= 10; r++) {
    for (int c = 0; c < 4; c++) {
      uint32 w = words[4 * r + c];
      if (r != 0 && r != 10) {
        w = t.inverseMixKey[0][w & 0xFF] ^ t.inverseMixKey[1][(w >> 8) & 0xFF] ^ t.inverseMixKey[2][(w >> 16) & 0xFF] ^
            t.inverseMixKey[3][w >> 24];
      }
      store32le(roundKeys[r] + 4 * c, w);
    }
  }
  memset(words, 0, sizeof(words));
}

// One column of an inverse round: row j comes from column a, b, c or d (the
// columns InvShiftRows takes it from), then the round key column k.
static inline uint32 inverseColumn(const uint32 (*T)[256], uint32 a, uint32 b, uint32 c, uint32 d, const byte* k) {
  return T[0][a & 0xFF] ^ T[1][(b >> 8) & 0xFF] ^ T[2][(c >> 16) & 0xFF] ^ T[3][d >> 24] ^ load32le(k);
}

// The same for the last round: inverse S-box and row shift only.
static inline uint32 inverseLastColumn(const byte* inv, uint32 a, uint32 b, uint32 c, uint32 d, const byte* k) {
  uint32 v = uint32(inv[a & 0xFF]) | (uint32(inv[(b >> 8) & 0xFF]) << 8) | (uint32(inv[(c >> 16) & 0xFF]) << 16) |
             (uint32(inv[d >> 24]) << 24);
  return v ^ load32le(k);
}

// Reads gTables directly, relying on the constructor's aesTables() call. All input is read before
// output is written, which makes overlap harmless.
void Aes128::decryptBlockPortable(const byte input[16], byte output[16]) const {
  const uint32(*T)[256] = gTables.inverseRound;
  const byte* k = roundKeys[10];
  uint32 s0 = load32le(input) ^ load32le(k);
  uint32 s1 = load32le(input + 4) ^ load32le(k + 4);
  uint32 s2 = load32le(input + 8) ^ load32le(k + 8);
  uint32 s3 = load32le(input + 12) ^ load32le(k + 12);
  for (int r = 9; r >= 1; r--) {
    k = roundKeys[r];
    // InvShiftRows shifts row j right by j, so column c takes row j from column (c - j) mod 4; for
    // column 0 that is rows 1 to 3 from columns 3, 2 and 1.
    uint32 n0 = inverseColumn(T, s0, s3, s2, s1, k);
    uint32 n1 = inverseColumn(T, s1, s0, s3, s2, k + 4);
    uint32 n2 = inverseColumn(T, s2, s1, s0, s3, k + 8);
    uint32 n3 = inverseColumn(T, s3, s2, s1, s0, k + 12);
    // The n temporaries are needed because each new column reads all four old ones.
    s0 = n0;
    s1 = n1;
    s2 = n2;
    s3 = n3;
  }
  const byte* inv = gTables.inverseSbox;
  k = roundKeys[0];
  // The last round has no InvMixColumns, only the inverse S-box, the row shift and key 0.
  uint32 o0 = inverseLastColumn(inv, s0, s3, s2, s1, k);
  uint32 o1 = inverseLastColumn(inv, s1, s0, s3, s2, k + 4);
  uint32 o2 = inverseLastColumn(inv, s2, s1, s0, s3, k + 8);
  uint32 o3 = inverseLastColumn(inv, s3, s2, s1, s0, k + 12);
  store32le(output, o0);
  store32le(output + 4, o1);
  store32le(output + 8, o2);
  store32le(output + 12, o3);
}

void Aes128::decryptBlock(const byte input[16], byte output[16]) const {
#ifdef VEK_AES_X86
  // Runtime choice: tests may switch the instructions off with setCryptFeatures.
  if (cryptFeatures().aesInstructions) {
    decryptBlockInstructions(roundKeys, input, output);
    return;
  }
#endif
  decryptBlockPortable(input, output);
}

void Aes128::decryptCbc(byte* data, size_t blocks, byte chain[16]) const {
#ifdef VEK_AES_X86
  if (cryptFeatures().aesInstructions) {
    decryptCbcInstructions(roundKeys, data, blocks, chain);
    return;
  }
#endif
  for (; blocks != 0; --blocks, data += 16) {
    // The ciphertext is saved before the in-place decryption overwrites it, because it is the
    // chain for the next block. Plaintext is D(cipher) XOR the previous ciphertext.
    byte cipher[16];
    memcpy(cipher, data, 16);
    decryptBlockPortable(data, data);
    for (int i = 0; i < 16; i++) data[i] ^= chain[i];
    memcpy(chain, cipher, 16);
  }
}
