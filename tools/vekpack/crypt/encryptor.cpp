// CBC encryption for vekpack on top of the shared key derivation.
#include "vekpack/crypt/encryptor.h"

#include <cstring>

#include "crypt/decryptor.h"
#include "os/os_random.h"
#include "unpack/unpack_version.h"

bool makeSalt(byte salt[8]) { return os::randomBytes(salt, 8); }

Encryptor::Encryptor() : ready(false) { memset(chainBlock, 0, sizeof(chainBlock)); }

Encryptor::~Encryptor() { memset(chainBlock, 0, sizeof(chainBlock)); }

// Anything rejected here returns before derivation, so `ready` stays false and every later
// `encrypt` returns 0.
bool Encryptor::setKey(const char* password, const byte* salt, int version) {
  if (password == nullptr || password[0] == 0 || version < kUnpackVersion29) return false;
  byte key[16];
  // The derivation writes the IV straight into `chainBlock`, so each `setKey` restarts the CBC
  // chain at the IV.
  deriveKey(password, salt, version >= kUnpackVersion36, key, chainBlock);
  aes.setEncryptKey(key);
  memset(key, 0, sizeof(key));
  ready = true;
  return true;
}

size_t Encryptor::encrypt(byte* buffer, size_t length) {
  if (!ready || length == 0) return 0;
  size_t padded = paddedSize(length);
  // The caller's buffer must have room up to `padded`: for a length of 20, bytes 20 to 31 become
  // zero and 32 is returned.
  memset(buffer + length, 0, padded - length);
  for (size_t pos = 0; pos < padded; pos += 16) {
    byte* block = buffer + pos;
    for (int i = 0; i < 16; i++) block[i] ^= chainBlock[i];
    aes.encryptBlock(block, block);
    // The last ciphertext block stays in `chainBlock` and chains the next call.
    memcpy(chainBlock, block, 16);
  }
  return padded;
}
