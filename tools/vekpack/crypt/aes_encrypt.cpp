// The forward AES-128 cipher: per round and column, four table lookups that
// combine SubBytes, ShiftRows and MixColumns, in the same column layout as the
// module's decryption tables.
#include "vekpack/crypt/aes_encrypt.h"

#include <cstring>

#include "crypt/aes_tables.h"
#include "platform/byte_order.h"

namespace {

struct ForwardTables {
  bool built = false;
  // round[r][x]: MixColumns of a column whose only non-zero byte, in row r, is sbox[x].
  uint32 round[4][256];
};

ForwardTables gForward;

const ForwardTables& forwardTables() {
  if (!gForward.built) {
    const AesTables& t = aesTables();
    for (int v = 0; v < 256; v++) {
      byte s = t.sbox[v];
      uint32 column =
          uint32(aesMultiply(t, 2, s)) | (uint32(s) << 8) | (uint32(s) << 16) | (uint32(aesMultiply(t, 3, s)) << 24);
      for (int r = 0; r < 4; r++) {
        gForward.round[r][v] = r == 0 ? column : (column << (8 * r)) | (column >> (32 - 8 * r));
      }
    }
    gForward.built = true;
  }
  return gForward;
}

}  // namespace

Aes128Encrypt::Aes128Encrypt() {
  forwardTables();
  memset(roundKeys, 0, sizeof(roundKeys));
}

Aes128Encrypt::~Aes128Encrypt() { memset(roundKeys, 0, sizeof(roundKeys)); }

void Aes128Encrypt::setEncryptKey(const byte key[16]) { aesExpandKey128(key, roundKeys); }

void Aes128Encrypt::encryptBlock(const byte input[16], byte output[16]) const {
  const ForwardTables& f = gForward;
  const AesTables& t = aesTables();
  uint32 s[4], n[4];
  for (int c = 0; c < 4; c++) s[c] = load32le(input + 4 * c) ^ roundKeys[c];
  for (int r = 1; r <= 9; r++) {
    // ShiftRows: row k of column c comes from column c + k.
    for (int c = 0; c < 4; c++) {
      n[c] = f.round[0][s[c] & 0xFF] ^ f.round[1][(s[(c + 1) & 3] >> 8) & 0xFF] ^
             f.round[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ f.round[3][s[(c + 3) & 3] >> 24] ^ roundKeys[4 * r + c];
    }
    memcpy(s, n, sizeof(s));
  }
  for (int c = 0; c < 4; c++) {
    uint32 v = uint32(t.sbox[s[c] & 0xFF]) | (uint32(t.sbox[(s[(c + 1) & 3] >> 8) & 0xFF]) << 8) |
               (uint32(t.sbox[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16) | (uint32(t.sbox[s[(c + 3) & 3] >> 24]) << 24);
    store32le(output + 4 * c, v ^ roundKeys[40 + c]);
  }
}
