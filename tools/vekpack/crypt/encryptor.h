// Encryptor: AES-128 in CBC mode for what vekpack writes encrypted (the
// packed data of entries and comments, and block headers), with the key and
// IV derived from the password exactly as the module's Decryptor derives them
// (the derivation and its cache are shared, crypt/decryptor.h).
//
// Use by the archive writer, per encrypted entry, comment or header:
//
//   byte salt[8];
//   if (!makeSalt(salt)) ...                     // fresh random salt
//   Encryptor enc;
//   if (!enc.setKey(password, salt, version)) ...  // version 29 or 36
//   size_t stored = enc.encrypt(buffer, length);   // buffer has paddedSize(length) room
//
// `version` is the unpack version written for an entry or comment, or the
// archive's encryption version for headers; 36 and above select the
// keepInput derivation, 29 to 35 the in-place one. A null salt derives the
// key without one (the reader then needs an entry without the salt flag).
//
// encrypt() pads with zero bytes to a multiple of 16 and returns the padded
// size, which is what the archive stores as the packed size. The CBC chain
// carries over from call to call, so data may be encrypted in pieces: every
// piece but the last must be a multiple of 16 bytes long.
#pragma once

#include "platform/defs.h"
#include "vekpack/crypt/aes_encrypt.h"

// Fills salt with 8 bytes from the operating system's random source.
bool makeSalt(byte salt[8]);

class Encryptor {
 public:
  Encryptor();
  ~Encryptor();
  Encryptor(const Encryptor&) = delete;
  Encryptor& operator=(const Encryptor&) = delete;

  // Bytes that length bytes occupy once encrypted.
  static size_t paddedSize(size_t length) { return (length + 15) & ~size_t(15); }

  // Derives the key and IV and restarts the chain at the IV. False, and
  // nothing set up, for an empty password or a version below 29 (older
  // ciphers the module does not read). Passwords count up to 127 bytes.
  bool setKey(const char* password, const byte* salt, int version);

  // Encrypts in place; see above. Returns 0 when no key is set.
  size_t encrypt(byte* buffer, size_t length);

 private:
  bool ready;
  Aes128Encrypt aes;
  byte chainBlock[16];
};
