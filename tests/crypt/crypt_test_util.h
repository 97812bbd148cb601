// Helpers shared by the crypt tests: hex text, and running a test once with
// the portable code and once with the processor's extensions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/cpu_features.h"
#include "platform/defs.h"

inline std::vector<byte> fromHex(const std::string& hex) {
  std::vector<byte> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(byte(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string toHex(const byte* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; i++) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

inline std::string toHex(const std::vector<byte>& v) { return toHex(v.data(), v.size()); }

// Parameter of tests that run on both code paths: true = use the processor's
// SHA and AES extensions where it has them, false = portable code only.
class BothPaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    saved = cryptFeatures();
    CryptFeatures wanted;
    wanted.shaExtensions = GetParam();
    wanted.aesInstructions = GetParam();
    setCryptFeatures(wanted);
  }
  void TearDown() override { setCryptFeatures(saved); }

 private:
  CryptFeatures saved;
};

inline std::string pathName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Accelerated" : "Portable";
}

// FIPS-197 known answers (appendix B and appendix C.1), in hex.
struct AesVector {
  const char* key;
  const char* plain;
  const char* cipher;
};
inline constexpr AesVector kAesVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
};
