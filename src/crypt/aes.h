// Aes128: the decryption direction of AES-128 (FIPS-197), as the equivalent
// inverse cipher. The portable code uses the run-time tables of
// crypt/aes_tables.h; where the processor has the AES instructions they do
// the same rounds with the same round keys. CBC chaining is the caller's,
// except for decryptCbc, which runs whole CBC streams fast.
#pragma once

#include "platform/defs.h"

class Aes128 {
 public:
  static constexpr int kBlockSize = 16;

  // Makes sure the process-wide tables exist; the round keys start zeroed.
  Aes128();

  // Builds the 11 decryption round keys: the key expansion, then
  // InvMixColumns over round keys 1 to 9.
  void setDecryptKey(const byte key[16]);

  // Applies the inverse cipher to one block; input and output may overlap.
  void decryptBlock(const byte input[16], byte output[16]) const;

  // CBC decryption of `blocks` whole blocks in place. `chain` is the previous
  // ciphertext block (the IV at the start) and becomes the last ciphertext
  // block of this call, so a stream may be passed in pieces.
  void decryptCbc(byte* data, size_t blocks, byte chain[16]) const;

 private:
  void decryptBlockPortable(const byte input[16], byte output[16]) const;

  // Round key i in bytes 16*i.. (column-major, as the state). Room for 15.
  byte roundKeys[15][16];
};
