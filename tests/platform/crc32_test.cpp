// CRC-32: the check value, and every code path (byte steps, slicing, the
// carry-less multiplication folding) against the one-table byte loop.
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Reference CRC-32 that works one bit at a time with the reflected polynomial 0xEDB88320. It does
// no inversion at the start or end, so callers pass in the running value and invert it themselves,
// as crc32 is used below.
uint32 byteWise(uint32 crc, const byte* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(Crc32, CheckValue) {
  // With an all-ones start and a final inversion, "123456789" gives the usual CRC-32 check value.
  // An empty input must return the start value unchanged.
  EXPECT_EQ(~crc32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32(0x12345678u, "", 0), 0x12345678u);
}

TEST(Crc32, AllPathsAgreeWithTheByteLoop) {
  std::mt19937 rng(7);
  std::vector<byte> data(70000);
  for (byte& b : data) b = byte(rng());
  const size_t sizes[] = {0, 1, 7, 8, 15, 63, 64, 255, 256, 257, 271, 1000, 4096, 65536, 69990};
  // Offsets 1 and 3 start the data unaligned. Every size gets a fresh random start value.
  for (size_t offset : {0, 1, 3, 8}) {
    for (size_t n : sizes) {
      uint32 start = uint32(rng());
      uint32 expected = byteWise(start, data.data() + offset, n);
      EXPECT_EQ(crc32(start, data.data() + offset, n), expected) << offset << "+" << n;
      EXPECT_EQ(crc32Portable(start, data.data() + offset, n, false), expected) << offset << "+" << n;
    }
  }
}

TEST(Crc32, RunningValueAcrossCalls) {
  std::vector<byte> data(5000, 0xA5);
  uint32 whole = crc32(0xFFFFFFFFu, data.data(), data.size());
  // The value from the first 1234 bytes is fed back unchanged as the start for the rest.
  uint32 parts = crc32(0xFFFFFFFFu, data.data(), 1234);
  parts = crc32(parts, data.data() + 1234, data.size() - 1234);
  EXPECT_EQ(parts, whole);
}

}  // namespace
