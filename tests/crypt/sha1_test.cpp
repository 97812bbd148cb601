/*
 * Checks the SHA-1 context against published digests and against a direct model of the message
 * schedule, for every way update() can split data and for both values of keepInput. With keepInput
 * false the context may overwrite whole 64-byte blocks of the caller's buffer, and the tests work
 * out which blocks change and what they should hold, while confirming the digest stays standard.
 * The parameterised suites run for both values of the BothPaths parameter. A separate test forces
 * each transform through setCryptFeatures and restores the saved features at the end.
 */
#include "crypt/sha1.h"

#include <cstring>
#include <random>

#include "crypt_test_util.h"

namespace {

// finish() consumes the context, so tests that must keep hashing finish a copy instead.
std::string digestHex(Sha1& context) {
  uint32 words[5];
  byte digest[20];
  context.finish(words);
  Sha1::digestBytes(words, digest);
  return toHex(digest, 20);
}

// W(64)..W(79) of one block, straight from the FIPS 180 schedule, as the
// in-place transform leaves them: each word least significant byte first.
std::vector<byte> scheduleTail(const byte* block) {
  // Words are loaded most significant byte first, as the standard reads the block.
  uint32 w[80];
  for (int t = 0; t < 16; t++) {
    w[t] = (uint32(block[4 * t]) << 24) | (uint32(block[4 * t + 1]) << 16) | (uint32(block[4 * t + 2]) << 8) |
           block[4 * t + 3];
  }
  // Each expanded word is the XOR of four earlier words rotated left by one bit.
  for (int t = 16; t < 80; t++) {
    uint32 x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  std::vector<byte> out;
  // Sixteen words of four bytes each give exactly 64 bytes, one block's worth, each word least
  // significant byte first.
  for (int t = 64; t < 80; t++) {
    for (int k = 0; k < 4; k++) out.push_back(byte(w[t] >> (8 * k)));
  }
  return out;
}

// A fixed seed makes each case's data the same on every run and on both paths.
std::vector<byte> randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<byte> v(n);
  for (auto& b : v) b = byte(gen());
  return v;
}

class Sha1Test : public BothPaths {};

TEST_P(Sha1Test, PublishedVectorsInOneCallAndInPieces) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
       "nopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  // Piece sizes around the block size exercise every way update() splits data.
  const size_t pieces[] = {0, 1, 3, 63, 64, 65, 200};
  for (const Case& c : cases) {
    for (bool keepInput : {true, false}) {
      for (size_t piece : pieces) {
        std::vector<byte> data(c.message.begin(), c.message.end());
        Sha1 context;
        // Piece 0 stands for a single update over the whole message, the empty one included.
        if (piece == 0) {
          context.update(data.data(), data.size(), keepInput);
        } else {
          // The last piece may be shorter than the rest; for the empty message the loop never runs
          // and only finish() sees the context.
          for (size_t pos = 0; pos < data.size(); pos += piece)
            context.update(data.data() + pos, std::min(piece, data.size() - pos), keepInput);
        }
        EXPECT_EQ(digestHex(context), c.digest)
            << "length " << c.message.size() << " keepInput " << keepInput << " piece " << piece;
      }
    }
  }
}

// Which bytes of the caller's buffer change, for data arriving while the
// context already holds `held` bytes: only the whole blocks hashed where they
// lie, i.e. those starting at 64 - held, and only with keepInput false.
TEST_P(Sha1Test, InPlaceTransformLeavesScheduleTailInWholeCallerBlocks) {
  struct Case {
    size_t held, length;
  };
  const Case cases[] = {{0, 128}, {0, 64}, {0, 63}, {0, 200}, {10, 138}, {10, 117}, {63, 129}, {1, 40}};
  for (const Case& c : cases) {
    for (bool keepInput : {true, false}) {
      // Seeding from held and length gives each case its own data, while every prefix uses seed 7.
      const std::vector<byte> original = randomBytes(c.length, unsigned(c.held * 1000 + c.length));
      std::vector<byte> data = original;
      std::vector<byte> prefix = randomBytes(c.held, 7);
      Sha1 context;
      context.update(prefix.data(), prefix.size());
      context.update(data.data(), data.size(), keepInput);

      std::vector<byte> expected = original;
      if (!keepInput) {
        // The first caller block starts where the held partial block is filled. For held 10 and
        // length 138, pos is 54: the block at 54..117 is rewritten and 20 bytes stay held. For
        // held 63 and length 129, the blocks at 1 and 65 change. When held plus length is below
        // 64, pos = length and the loop never runs.
        size_t pos = c.held + c.length >= 64 ? 64 - c.held : c.length;
        for (; c.length - pos >= 64; pos += 64) {
          std::vector<byte> tail = scheduleTail(original.data() + pos);
          std::copy(tail.begin(), tail.end(), expected.begin() + long(pos));
        }
      }
      EXPECT_EQ(toHex(data), toHex(expected))
          << "held " << c.held << " length " << c.length << " keepInput " << keepInput;

      // The hash is the standard one either way.
      Sha1 reference;
      reference.update(prefix.data(), prefix.size());
      reference.update(original.data(), original.size());
      // The reference is fed the untouched original, so rewriting the buffer must not change the
      // hash.
      EXPECT_EQ(digestHex(context), digestHex(reference));
    }
  }
}

TEST_P(Sha1Test, FinishingACopyLeavesTheOriginalUsable) {
  const std::vector<byte> data = randomBytes(300, 3);
  Sha1 straight;
  straight.update(data.data(), data.size());

  Sha1 interrupted;
  for (size_t pos = 0; pos < data.size(); pos += 37) {
    interrupted.update(data.data() + pos, std::min<size_t>(37, data.size() - pos));
    // A copy is finished after every 37-byte step while the original continues; the final digest
    // must still equal one straight update.
    Sha1 copy = interrupted;
    uint32 words[5];
    copy.finish(words);
  }
  EXPECT_EQ(digestHex(interrupted), digestHex(straight));
}

INSTANTIATE_TEST_SUITE_P(Paths, Sha1Test, ::testing::Bool(), pathName);

// The two transforms agree on digests and on what they leave in the buffer,
// over random lengths and starting offsets.
TEST(Sha1Paths, AcceleratedAndPortableAgree) {
  if (!detectCryptFeatures().shaExtensions) GTEST_SKIP() << "no SHA extensions on this processor";
  // EXPECT failures do not return early, so the restore after the loop always runs and later tests
  // see the saved features.
  const CryptFeatures saved = cryptFeatures();
  std::mt19937 gen(11);
  for (int round = 0; round < 200; round++) {
    std::vector<byte> buffers[2];
    std::string digests[2];
    const std::vector<byte> data = randomBytes(gen() % 700, unsigned(round));
    // Empty data gets split 0 without taking a modulo of zero; otherwise the split lies in [0,
    // size).
    const size_t split = data.empty() ? 0 : gen() % data.size();
    for (int path = 0; path < 2; path++) {
      CryptFeatures wanted;
      wanted.shaExtensions = path == 1;
      setCryptFeatures(wanted);
      buffers[path] = data;
      Sha1 context;
      // Both updates use keepInput false, so the buffer comparison checks what each transform
      // leaves behind.
      context.update(buffers[path].data(), split, false);
      context.update(buffers[path].data() + split, buffers[path].size() - split, false);
      digests[path] = digestHex(context);
    }
    EXPECT_EQ(digests[0], digests[1]) << "round " << round;
    EXPECT_EQ(buffers[0], buffers[1]) << "round " << round;
  }
  setCryptFeatures(saved);
}

}  // namespace
