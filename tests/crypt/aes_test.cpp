/*
 * Checks AES-128 decryption against the FIPS-197 known answers and CBC decryption against a
 * block-by-block reference. Each of these runs twice through the BothPaths parameter, once on
 * portable code and once with the processor's AES instructions where present. The key schedule
 * test compares a few expanded words with the published schedule after reversing their byte order.
 * The CBC test also checks that the chain buffer ends holding the last ciphertext block, so the
 * next call can continue the stream.
 */
#include "crypt/aes.h"

#include <cstring>
#include <random>

#include "crypt/aes_tables.h"
#include "crypt_test_util.h"

namespace {

// Each test in this suite runs once per code path, named Accelerated or Portable by pathName.
class AesTest : public BothPaths {};

// Decryption runs in place, each block turning the published ciphertext back into its plaintext
// under the given key.
TEST_P(AesTest, PublishedVectorsDecrypt) {
  for (const AesVector& c : kAesVectors) {
    Aes128 aes;
    aes.setDecryptKey(fromHex(c.key).data());
    std::vector<byte> block = fromHex(c.cipher);
    aes.decryptBlock(block.data(), block.data());
    EXPECT_EQ(toHex(block), c.plain);
  }
}

// CBC over stream lengths around the eight-block batches of the AES
// instructions, in one call and block by block, against decryptBlock.
TEST_P(AesTest, CbcMatchesBlockByBlockDecryption) {
  // A fixed seed keeps the key, IV and ciphertext the same on every run and on both paths.
  std::mt19937 gen(5);
  byte key[16], iv[16];
  for (auto& b : key) b = byte(gen());
  for (auto& b : iv) b = byte(gen());
  Aes128 aes;
  aes.setDecryptKey(key);
  // Lengths of 7, 8, 9, 17 and 33 blocks fall just below, at and past multiples of eight, so both
  // the batched and leftover code run.
  for (size_t blocks : {1u, 7u, 8u, 9u, 17u, 33u}) {
    std::vector<byte> cipher(blocks * 16);
    for (auto& b : cipher) b = byte(gen());

    std::vector<byte> expected(cipher.size());
    // The CBC reference: decrypt each block, then XOR it with the previous ciphertext block, or
    // with the IV for block 0.
    for (size_t i = 0; i < blocks; i++) {
      aes.decryptBlock(cipher.data() + 16 * i, expected.data() + 16 * i);
      const byte* previous = i == 0 ? iv : cipher.data() + 16 * (i - 1);
      for (int k = 0; k < 16; k++) expected[16 * i + k] ^= previous[k];
    }

    std::vector<byte> whole = cipher;
    byte chain[16];
    memcpy(chain, iv, 16);
    aes.decryptCbc(whole.data(), blocks, chain);
    EXPECT_EQ(toHex(whole), toHex(expected)) << blocks << " blocks";
    // On return the chain must hold the last ciphertext block, which the next call uses as its IV.
    EXPECT_EQ(toHex(chain, 16), toHex(cipher.data() + 16 * (blocks - 1), 16));

    std::vector<byte> single = cipher;
    memcpy(chain, iv, 16);
    // Feeding one block per call checks that the chain carries correctly between calls.
    for (size_t i = 0; i < blocks; i++) aes.decryptCbc(single.data() + 16 * i, 1, chain);
    EXPECT_EQ(toHex(single), toHex(expected)) << blocks << " blocks one at a time";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, AesTest, ::testing::Bool(), pathName);

// The key expansion against FIPS-197 appendix A.1 (words shown there most
// significant byte = row 0; ours keep row 0 in the low byte).
TEST(AesTables, KeyExpansionMatchesPublishedSchedule) {
  uint32 words[44];
  aesExpandKey128(fromHex("2b7e151628aed2a6abf7158809cf4f3c").data(), words);
  struct Case {
    int index;
    uint32 published;
  };
  const Case cases[] = {{4, 0xa0fafe17}, {8, 0xf2c295f2}, {40, 0xd014f9a8}, {43, 0xb6630ca6}};
  for (const Case& c : cases) {
    uint32 w = words[c.index];
    // Reverses the four bytes, since the published words put row 0 in the top byte and ours keep
    // it in the low byte.
    uint32 asPublished = (w << 24) | ((w & 0xFF00) << 8) | ((w >> 8) & 0xFF00) | (w >> 24);
    EXPECT_EQ(asPublished, c.published) << "word " << c.index;
  }
}

}  // namespace
