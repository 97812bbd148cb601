// Password key derivation with its cache, and CBC decryption.
#include "crypt/decryptor.h"

#include <cstring>

#include "crypt/sha1.h"
#include "os/os.h"
#include "platform/charset.h"

namespace {

// Zero-initialized: every entry starts with an empty password, which never matches, and
// replacement starts at slot 0.
KeyCache gKeyCache;

// 0x40000 iterations with an IV byte every 0x4000 gives i / kIvStep = 0 to 15, exactly the 16 IV
// bytes.
constexpr uint32 kIterations = 0x40000;
constexpr uint32 kIvStep = kIterations / 16;
constexpr int kMaxPassword = kPasswordSize - 1;

// The password as the derivation and the cache see it: at most 127 bytes.
void boundedPassword(const char* password, char out[kPasswordSize]) {
  // strnlen stops at 127, so a longer password is cut there; out is always terminated.
  size_t length = strnlen(password, kMaxPassword);
  memcpy(out, password, length);
  out[length] = 0;
}

// A null salt matches only an entry stored without one, and a salted lookup only an entry with the
// same 8 bytes.
bool entryMatches(const KeyCacheEntry& entry, const char* password, const byte* salt, bool keepInput) {
  if (entry.password[0] == 0 || strcmp(entry.password, password) != 0) return false;
  if (entry.keepInput != keepInput) return false;
  if (salt == nullptr) return !entry.saltPresent;
  return entry.saltPresent && memcmp(entry.salt, salt, 8) == 0;
}

void deriveBounded(const char* password, const byte* salt, bool keepInput, byte key[16], byte iv[16]) {
  // The conversion is given room for all 127 bytes and the terminator; unit
  // 127 is then cleared, which keeps every character of a 127-byte password.
  wchar wide[kPasswordSize];
  // A failed conversion leaves an empty wide password; the derivation then hashes only the salt,
  // if any.
  if (!ansiToWide(password, wide, kPasswordSize)) wide[0] = 0;
  wide[kPasswordSize - 1] = 0;
  size_t units = 0;
  while (wide[units] != 0) units++;

  // UTF-16LE without the terminator, then the salt.
  byte input[2 * kPasswordSize + 8];
  // units + 1 also writes the terminator's two bytes, but length excludes them, so the salt
  // overwrites them or they go unhashed. 2·127 + 8 bytes fit the buffer.
  wideToBytes(wide, input, units + 1);
  size_t length = 2 * units;
  if (salt != nullptr) {
    memcpy(input + length, salt, 8);
    length += 8;
  }

  Sha1 context;
  for (uint32 i = 0; i < kIterations; i++) {
    // With keepInput false this may rewrite whole blocks of input in place;
    // the next iteration hashes the buffer as it has become.
    context.update(input, length, keepInput);
    // i stays below 0x40000, so three little-endian bytes hold it fully.
    byte counter[3] = {byte(i), byte(i >> 8), byte(i >> 16)};
    context.update(counter, 3, keepInput);
    if (i % kIvStep == 0) {
      // Finishing a copy leaves the running context free to continue the loop.
      Sha1 copy = context;
      uint32 digest[5];
      copy.finish(digest, keepInput);
      iv[i / kIvStep] = byte(digest[4]);
    }
  }
  uint32 digest[5];
  context.finish(digest, keepInput);
  for (int i = 0; i < 4; i++) {
    // Each word goes least significant byte first: digest[0] = 0x11223344 gives key bytes 44 33 22
    // 11.
    for (int j = 0; j < 4; j++) key[4 * i + j] = byte(digest[i] >> (8 * j));
  }
  os::wipeMemory(digest, sizeof(digest));
  os::wipeMemory(input, sizeof(input));
  os::wipeMemory(wide, sizeof(wide));
  os::wipeMemory(&context, sizeof(context));
}

}  // namespace

const KeyCache& keyCache() { return gKeyCache; }

void clearKeyCache() { os::wipeMemory(&gKeyCache, sizeof(gKeyCache)); }

void deriveKeyUncached(const char* password, const byte* salt, bool keepInput, byte key[16], byte iv[16]) {
  char bounded[kPasswordSize];
  boundedPassword(password, bounded);
  deriveBounded(bounded, salt, keepInput, key, iv);
  os::wipeMemory(bounded, sizeof(bounded));
}

void deriveKey(const char* password, const byte* salt, bool keepInput, byte key[16], byte iv[16]) {
  char bounded[kPasswordSize];
  boundedPassword(password, bounded);

  // Lookup uses the bounded password, so passwords sharing their first 127 bytes share an entry; a
  // hit skips the whole derivation.
  for (const KeyCacheEntry& entry : gKeyCache.entries) {
    if (entryMatches(entry, bounded, salt, keepInput)) {
      memcpy(key, entry.key, 16);
      memcpy(iv, entry.iv, 16);
      os::wipeMemory(bounded, sizeof(bounded));
      return;
    }
  }

  deriveBounded(bounded, salt, keepInput, key, iv);

  // Round-robin: the fifth distinct derivation replaces entry 0.
  KeyCacheEntry& slot = gKeyCache.entries[gKeyCache.nextSlot];
  memcpy(slot.key, key, 16);
  memcpy(slot.iv, iv, 16);
  memcpy(slot.password, bounded, sizeof(bounded));
  slot.saltPresent = salt != nullptr;
  if (salt != nullptr) memcpy(slot.salt, salt, 8);
  else memset(slot.salt, 0, 8);
  slot.keepInput = keepInput;
  gKeyCache.nextSlot = (gKeyCache.nextSlot + 1) % KeyCache::kEntries;
  os::wipeMemory(bounded, sizeof(bounded));
}

Decryptor::Decryptor() {
  memset(chainBlock, 0, sizeof(chainBlock));
  memset(key, 0, sizeof(key));
  memset(iv, 0, sizeof(iv));
}

Decryptor::~Decryptor() {
  os::wipeMemory(key, sizeof(key));
  os::wipeMemory(iv, sizeof(iv));
  os::wipeMemory(chainBlock, sizeof(chainBlock));
  os::wipeMemory(&aes, sizeof(aes));
}

void Decryptor::setKey(const char* password, const byte* salt, bool keepInput, bool olderCipher) {
  // Returning early leaves any earlier key and chain in effect.
  if (password == nullptr || password[0] == 0 || olderCipher) return;
  os::keepSecretsFromDumps();
  deriveKey(password, salt, keepInput, key, iv);
  aes.setDecryptKey(key);
  // The chain restarts at the IV even when the key came from the cache.
  memcpy(chainBlock, iv, 16);
}

int Decryptor::decryptBlocks(byte* buffer, int length) {
  if (buffer == nullptr || length <= 0) return 0;
  // Whole blocks only: a length of 40 decrypts 2 blocks and returns 32, leaving the last 8 bytes
  // as they were.
  int blocks = length / 16;
  aes.decryptCbc(buffer, size_t(blocks), chainBlock);
  return blocks * 16;
}
