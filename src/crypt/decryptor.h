// Decryptor: AES-128 CBC decryption of encrypted entries, comments and block
// headers, with the key and IV derived from the user's password.
//
// Key derivation: the password (ANSI code page) becomes UTF-16LE text, the
// 8-byte salt is appended when there is one, and one SHA-1 context hashes that
// input followed by a 3-byte little-endian counter, 0x40000 times. Every
// 0x4000 iterations a copy of the context is finished and the low byte of its
// H4 becomes the next IV byte; the final H0..H3, each least significant byte
// first, are the key. With keepInput false the hashing runs in place
// (crypt/sha1.h), so for inputs longer than 64 bytes the input buffer changes
// between iterations and the key differs from the keepInput-true one; both
// variants are part of the archive format and kept exactly.
//
// A derivation costs about half a million SHA-1 updates, so the last four
// results stay in a process-wide cache replaced round-robin.
#pragma once

#include "crypt/aes.h"
#include "platform/defs.h"

// One remembered derivation. An entry with an empty password never matches.
struct KeyCacheEntry {
  byte key[16];
  byte iv[16];
  char password[kPasswordSize];  // zero-terminated
  bool saltPresent;
  byte salt[8];
  bool keepInput;
};

struct KeyCache {
  static constexpr int kEntries = 4;
  KeyCacheEntry entries[kEntries];
  int nextSlot;  // the entry the next derivation replaces
};

// The process-wide cache. It lives until clearKeyCache, which the shell calls
// once extraction has ended so no password or key outlives it.
const KeyCache& keyCache();
void clearKeyCache();

// The key and IV for a password, salt (8 bytes, or null for none) and
// variant, taken from the cache or derived and then stored in it. Only the
// first 127 bytes of the password count, as in every password buffer of the
// system. The password must not be empty.
void deriveKey(const char* password, const byte* salt, bool keepInput, byte key[16], byte iv[16]);

// The derivation itself, bypassing the cache (same password rules).
void deriveKeyUncached(const char* password, const byte* salt, bool keepInput, byte key[16], byte iv[16]);

class Decryptor {
 public:
  // Builds the AES tables if needed; key material starts zeroed and is
  // wiped again when the object goes.
  Decryptor();
  ~Decryptor();
  Decryptor(const Decryptor&) = delete;
  Decryptor& operator=(const Decryptor&) = delete;

  // Prepares decryption with the key for password and salt and restarts the
  // CBC chain at the IV, also when the key comes from the cache; from then on
  // the process keeps its memory out of core dumps. Does nothing
  // at all for an empty password or an older cipher (unpack version below 29),
  // which this system does not have.
  void setKey(const char* password, const byte* salt, bool keepInput, bool olderCipher);

  // Decrypts length / 16 whole blocks in place and returns their byte count;
  // trailing bytes stay as they are. The chain carries over between calls.
  // A null buffer or a length of 0 or less returns 0 and changes nothing.
  int decryptBlocks(byte* buffer, int length);

 private:
  byte chainBlock[16];  // the IV after setKey, then the last ciphertext block
  Aes128 aes;
  byte key[16];
  byte iv[16];
};
