#include "crypt/decryptor.h"

#include <cstring>

#include "crypt_test_util.h"

// Known answers come from tests/crypt/derive_reference.py, a model of the
// derivation written apart from this code on top of Python's hashlib, and the
// ciphertext from the openssl command line tool with the derived key and IV.

namespace {

const byte kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const byte kZeroSalt[8] = {};
const byte kSaltA5[8] = {0xa5, 0xa5, 0xa5, 0xa5, 0x5a, 0x5a, 0x5a, 0x5a};

// 127 printable characters, the longest password the system holds.
std::string longestPassword() {
  std::string p;
  for (int i = 0; i < 127; i++) p += char(33 + (i * 7) % 90);
  return p;
}

const char* const k29 = "abcdefghijklmnopqrstuvwxyz012";
const char* const k40 = "Correct horse battery staple, 40 chars!!";
const char* const k62 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct Derived {
  std::string key, iv;
};

Derived derive(const std::string& password, const byte* salt, bool keepInput) {
  byte key[16], iv[16];
  deriveKeyUncached(password.c_str(), salt, keepInput, key, iv);
  return {toHex(key, 16), toHex(iv, 16)};
}

class KeyDerivation : public BothPaths {};

TEST_P(KeyDerivation, MatchesReferenceModel) {
  struct Case {
    std::string password;
    const byte* salt;
    bool keepInput;
    const char* key;
    const char* iv;
  };
  const Case cases[] = {
      {"password", nullptr, true, "9bde0a0b8000e732fe25f1ba7e77012c", "353b447f82c586792fc594e64c4e67f9"},
      {"password", kSalt, true, "413960312dec09cdfb250251fe1be37c", "e32ca60bca0ab1c28908804ee237a3a8"},
      {k29, kSalt, true, "48b936d23edada1443caf31f8b112261", "ceeeddacd82658863dce9cf24469a1f5"},
      {k29, kSalt, false, "e1358c43bc1dac022425fa72df706179", "ce64ea147ee8a92982f8c7df030eda17"},
      {k40, nullptr, true, "657cabcfb3b95e3e981009cdf3635975", "05a4293ab8f7fd8b7d3c11eb9d9ef02e"},
      {k40, nullptr, false, "65fdf04a529c67ad0e17150b095350bd", "05be74b52f6f2ba6767f461c4755280a"},
      {k62, nullptr, false, "9042345ab700a628bdd043c50a6f23f3", "6713ff8cc82c510107e5b3d758aabd5f"},
      {longestPassword(), kZeroSalt, true, "e9cf4b58560f9fe81cbaef82af29f88e", "b20863882c23c49e43279608f684edff"},
      {longestPassword(), kSaltA5, false, "6ed8875b8c25773c7e6d6f8a6821ccd5", "0f23c37a8588d4e8165c12ba7d27b672"},
  };
  for (const Case& c : cases) {
    Derived d = derive(c.password, c.salt, c.keepInput);
    EXPECT_EQ(d.key, c.key) << c.password.size() << " chars, keepInput " << c.keepInput;
    EXPECT_EQ(d.iv, c.iv) << c.password.size() << " chars, keepInput " << c.keepInput;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, KeyDerivation, ::testing::Bool(), pathName);

// The in-place variant only shows once an input block can be hashed where it
// lies: hash inputs (UTF-16LE text plus salt) up to 64 bytes derive the same
// key and IV in both variants, 66 bytes and more do not.
TEST(KeyDerivationVariants, DifferOnlyForInputsLongerThanOneBlock) {
  struct Case {
    int characters;
    bool withSalt;
    bool same;
  };
  const Case cases[] = {{28, true, true}, {29, true, false}, {32, false, true}, {33, false, false}};
  for (const Case& c : cases) {
    std::string password;
    for (int i = 0; i < c.characters; i++) password += char('A' + i % 26);
    const byte* salt = c.withSalt ? kSalt : nullptr;
    Derived keep = derive(password, salt, true);
    Derived inPlace = derive(password, salt, false);
    EXPECT_EQ(keep.key == inPlace.key && keep.iv == inPlace.iv, c.same)
        << c.characters << " characters, salt " << c.withSalt;
  }
}

TEST(KeyDerivationVariants, OnlyTheFirst127BytesOfAPasswordCount) {
  const std::string longest = longestPassword();
  Derived a = derive(longest, kSalt, true);
  Derived b = derive(longest + "tail beyond the buffer", kSalt, true);
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.iv, b.iv);
}

// "password" with salt 01..08 and keepInput true, CBC encryption of the bytes 00..2f.
const char* const kCipher =
    "92ccb2cfd29a67fcc39f5a5794e03f01056ca220998633684be3621c05202c2073ccd1e699151e83e1637c1d4feef1a2";

std::vector<byte> plainBytes(size_t n) {
  std::vector<byte> v(n);
  for (size_t i = 0; i < n; i++) v[i] = byte(i);
  return v;
}

TEST(Decryptor, DecryptsInOneCallOrInPieces) {
  Decryptor whole;
  whole.setKey("password", kSalt, true, false);
  std::vector<byte> a = fromHex(kCipher);
  EXPECT_EQ(whole.decryptBlocks(a.data(), 48), 48);
  EXPECT_EQ(a, plainBytes(48));

  Decryptor pieces;
  pieces.setKey("password", kSalt, true, false);
  std::vector<byte> b = fromHex(kCipher);
  for (int i = 0; i < 3; i++) EXPECT_EQ(pieces.decryptBlocks(b.data() + 16 * i, 16), 16);
  EXPECT_EQ(b, plainBytes(48));
}

TEST(Decryptor, WholeBlocksOnlyAndNothingForEmptyInput) {
  Decryptor d;
  d.setKey("password", kSalt, true, false);
  std::vector<byte> data = fromHex(kCipher);
  data.resize(20);
  const std::vector<byte> tail(data.begin() + 16, data.end());
  EXPECT_EQ(d.decryptBlocks(data.data(), 20), 16);
  EXPECT_EQ(std::vector<byte>(data.begin(), data.begin() + 16), plainBytes(16));
  EXPECT_EQ(std::vector<byte>(data.begin() + 16, data.end()), tail);

  // None of these touch the buffer or the chain: the next block still decrypts.
  std::vector<byte> rest = fromHex(kCipher);
  rest.erase(rest.begin(), rest.begin() + 16);
  const std::vector<byte> before = rest;
  EXPECT_EQ(d.decryptBlocks(nullptr, 32), 0);
  EXPECT_EQ(d.decryptBlocks(rest.data(), 0), 0);
  EXPECT_EQ(d.decryptBlocks(rest.data(), -16), 0);
  EXPECT_EQ(d.decryptBlocks(rest.data(), 15), 0);
  EXPECT_EQ(rest, before);
  EXPECT_EQ(d.decryptBlocks(rest.data(), 32), 32);
  const std::vector<byte> plain = plainBytes(48);
  EXPECT_EQ(rest, std::vector<byte>(plain.begin() + 16, plain.end()));
}

// An empty password or an older cipher leaves key and chain as they were, and
// derives nothing.
TEST(Decryptor, EmptyPasswordAndOlderCipherChangeNothing) {
  Decryptor d;
  d.setKey("password", kSalt, true, false);
  std::vector<byte> data = fromHex(kCipher);
  d.decryptBlocks(data.data(), 16);
  const int slot = keyCache().nextSlot;
  d.setKey("", kSalt, true, false);
  d.setKey("other password", nullptr, false, true);
  EXPECT_EQ(keyCache().nextSlot, slot);
  d.decryptBlocks(data.data() + 16, 32);
  EXPECT_EQ(data, plainBytes(48));
}

int findEntry(const char* password, const byte* salt, bool keepInput) {
  const KeyCache& cache = keyCache();
  for (int i = 0; i < KeyCache::kEntries; i++) {
    const KeyCacheEntry& e = cache.entries[i];
    if (strcmp(e.password, password) != 0 || e.keepInput != keepInput) continue;
    if (salt == nullptr ? !e.saltPresent : e.saltPresent && memcmp(e.salt, salt, 8) == 0) return i;
  }
  return -1;
}

TEST(KeyCache, HitReusesTheKeyAndRestartsTheChain) {
  Decryptor d;
  d.setKey("password", kSalt, true, false);
  const int slot = keyCache().nextSlot;
  ASSERT_GE(findEntry("password", kSalt, true), 0);

  std::vector<byte> first = fromHex(kCipher);
  d.decryptBlocks(first.data(), 48);
  d.setKey("password", kSalt, true, false);
  EXPECT_EQ(keyCache().nextSlot, slot) << "a hit derives nothing";
  std::vector<byte> again = fromHex(kCipher);
  d.decryptBlocks(again.data(), 48);
  EXPECT_EQ(again, plainBytes(48));
}

// An absent salt and eight zero bytes are different keys, and so are the two
// variants even where they derive the same bytes.
TEST(KeyCache, SaltPresenceAndVariantAreSeparateEntries) {
  struct Case {
    const byte* salt;
    bool keepInput;
  };
  const Case cases[] = {{nullptr, true}, {kZeroSalt, true}, {nullptr, false}, {kZeroSalt, false}};
  const char* password = "cache variants";
  const int start = keyCache().nextSlot;
  for (const Case& c : cases) EXPECT_EQ(findEntry(password, c.salt, c.keepInput), -1);
  Decryptor d;
  for (const Case& c : cases) d.setKey(password, c.salt, c.keepInput, false);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(findEntry(password, cases[i].salt, cases[i].keepInput), (start + i) % KeyCache::kEntries);
  }
  const KeyCache& cache = keyCache();
  EXPECT_NE(toHex(cache.entries[start].key, 16), toHex(cache.entries[(start + 1) % 4].key, 16));
  EXPECT_EQ(toHex(cache.entries[start].key, 16), toHex(cache.entries[(start + 2) % 4].key, 16));
}

// Replacement is round-robin: the fifth derivation takes the first one's slot.
TEST(KeyCache, FiveDerivationsReplaceTheOldestEntry) {
  const char* passwords[] = {"round robin 1", "round robin 2", "round robin 3", "round robin 4", "round robin 5"};
  const int start = keyCache().nextSlot;
  Decryptor d;
  for (const char* p : passwords) d.setKey(p, kSalt, true, false);
  EXPECT_EQ(findEntry(passwords[0], kSalt, true), -1);
  EXPECT_EQ(findEntry(passwords[4], kSalt, true), start);
  EXPECT_EQ(findEntry(passwords[1], kSalt, true), (start + 1) % 4);
  EXPECT_EQ(keyCache().nextSlot, (start + 1) % 4);
}

}  // namespace
