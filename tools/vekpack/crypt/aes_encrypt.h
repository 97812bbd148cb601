// Aes128Encrypt: the forward cipher of AES-128 (FIPS-197), which only vekpack
// needs: the module decrypts and never encrypts. The key expansion and the
// S-box are the module's own (crypt/aes_tables.h); the round tables for the
// forward direction are computed here at first use.
#pragma once

#include "platform/defs.h"

class Aes128Encrypt {
 public:
  Aes128Encrypt();
  ~Aes128Encrypt();
  Aes128Encrypt(const Aes128Encrypt&) = delete;
  Aes128Encrypt& operator=(const Aes128Encrypt&) = delete;

  // Builds the 11 round keys of the key expansion.
  void setEncryptKey(const byte key[16]);

  // Encrypts one block; input and output may overlap.
  void encryptBlock(const byte input[16], byte output[16]) const;

 private:
  uint32 roundKeys[44];  // column i % 4 of round key i / 4, row 0 in the low byte
};
