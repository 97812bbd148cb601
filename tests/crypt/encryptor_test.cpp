// vekpack's encryption side against the module's decryption.
//
// This test program links only the crypt library, so the encryption sources
// are compiled into it here.

#include <random>

#include "crypt/decryptor.h"
#include "crypt_test_util.h"
#include "vekpack/crypt/encryptor.h"

namespace {

TEST(Aes128Encrypt, PublishedVectorsEncrypt) {
  for (const AesVector& c : kAesVectors) {
    Aes128Encrypt aes;
    aes.setEncryptKey(fromHex(c.key).data());
    std::vector<byte> block = fromHex(c.plain);
    aes.encryptBlock(block.data(), block.data());
    EXPECT_EQ(toHex(block), c.cipher);
  }
}

// The same known answer as the decryptor's: "password", salt 01..08, version
// 36, the bytes 00..2f, from the openssl command line tool.
TEST(Encryptor, MatchesReferenceCiphertext) {
  const byte salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<byte> data(48);
  for (size_t i = 0; i < data.size(); i++) data[i] = byte(i);
  Encryptor enc;
  ASSERT_TRUE(enc.setKey("password", salt, 36));
  EXPECT_EQ(enc.encrypt(data.data(), data.size()), 48u);
  EXPECT_EQ(toHex(data),
            "92ccb2cfd29a67fcc39f5a5794e03f01056ca220998633684be3621c05202c2073ccd1e699151e83e1637c1d4feef1a2");
}

// Encrypted in pieces, decrypted in other pieces: the plaintext comes back,
// followed by the zero padding, for both derivation variants.
TEST(Encryptor, RoundTripsAcrossCallBoundaries) {
  struct Case {
    const char* password;
    bool withSalt;
    int version;
    size_t length;
    size_t encryptPiece;  // multiple of 16
    int decryptPiece;     // multiple of 16
  };
  const Case cases[] = {
      {"secret", true, 29, 1, 16, 16},
      {"secret", true, 36, 100, 32, 48},
      {"secret", false, 36, 64, 16, 64},
      {"a password long enough to be hashed in place", true, 29, 1000, 160, 16},
      {"a password long enough to be hashed in place", true, 36, 333, 48, 1024},
  };
  std::mt19937 gen(3);
  for (const Case& c : cases) {
    byte salt[8];
    ASSERT_TRUE(makeSalt(salt));
    const byte* saltOrNone = c.withSalt ? salt : nullptr;
    std::vector<byte> plain(c.length);
    for (auto& b : plain) b = byte(gen());

    std::vector<byte> data = plain;
    data.resize(Encryptor::paddedSize(c.length));
    Encryptor enc;
    ASSERT_TRUE(enc.setKey(c.password, saltOrNone, c.version));
    size_t stored = 0;
    for (size_t pos = 0; pos < c.length; pos += c.encryptPiece)
      stored += enc.encrypt(data.data() + pos, std::min(c.encryptPiece, c.length - pos));
    ASSERT_EQ(stored, data.size());

    Decryptor dec;
    dec.setKey(c.password, saltOrNone, c.version >= 36, c.version < 29);
    for (size_t pos = 0; pos < data.size(); pos += size_t(c.decryptPiece)) {
      int piece = int(std::min(size_t(c.decryptPiece), data.size() - pos));
      EXPECT_EQ(dec.decryptBlocks(data.data() + pos, piece), piece);
    }
    std::vector<byte> expected = plain;
    expected.resize(data.size(), 0);
    EXPECT_EQ(data, expected) << c.password << " version " << c.version << " length " << c.length;
  }
}

TEST(Encryptor, RefusesWhatTheModuleCannotDecrypt) {
  const byte salt[8] = {};
  byte data[16] = {};
  Encryptor enc;
  EXPECT_FALSE(enc.setKey("", salt, 36));
  EXPECT_FALSE(enc.setKey("secret", salt, 28));
  EXPECT_EQ(enc.encrypt(data, sizeof(data)), 0u) << "no key set";
}

TEST(Encryptor, SaltsAreFresh) {
  byte a[8], b[8];
  ASSERT_TRUE(makeSalt(a));
  ASSERT_TRUE(makeSalt(b));
  EXPECT_NE(toHex(a, 8), toHex(b, 8));
}

}  // namespace
