// Test inputs for the LZ encoder and a memory UnpackIO for decoding them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/defs.h"
#include "unpack/unpack_io.h"

namespace lztest {

using Bytes = std::vector<byte>;

// Small deterministic generator (xorshift64*).
class Random {
 public:
  explicit Random(uint64 seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64 next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  uint32 below(uint32 n) { return static_cast<uint32>(next() % n); }

 private:
  uint64 s;
};

inline Bytes randomBytes(size_t n, uint64 seed) {
  Random r(seed);
  Bytes b(n);
  for (byte& x : b) x = static_cast<byte>(r.next() >> 56);
  return b;
}

// Words drawn with a skewed distribution, with line breaks: compressible text.
inline Bytes text(size_t n, uint64 seed) {
  static const char* words[] = {"the",      "of",      "and",       "to",     "in",      "a",        "is",
                                "that",     "for",     "it",        "window", "archive", "entry",    "match",
                                "distance", "length",  "installer", "folder", "table",   "symbol",   "decoder",
                                "stream",   "Morvane", "extract",   "header", "volume",  "password", "setup"};
  Random r(seed);
  Bytes b;
  while (b.size() < n) {
    uint32 k = r.below(28);
    k = std::min(k, r.below(28));  // favour the first words
    const char* w = words[k];
    b.insert(b.end(), w, w + std::strlen(w));
    b.push_back(r.below(12) == 0 ? '\n' : ' ');
  }
  b.resize(n);
  return b;
}

// Words that mostly follow from the word before (each word has three usual
// successors), with line breaks: text whose structure a context model learns
// and LZ, which finds few long repeats in it, does not. PPMd packs it about
// a third smaller than LZ does, well past level 5's bar for choosing PPMd.
inline Bytes wordChain(size_t n, uint64 seed) {
  static const char* words[] = {"the",      "of",      "and",       "to",     "in",      "a",        "is",
                                "that",     "for",     "it",        "window", "archive", "entry",    "match",
                                "distance", "length",  "installer", "folder", "table",   "symbol",   "decoder",
                                "stream",   "Morvane", "extract",   "header", "volume",  "password", "setup"};
  constexpr uint32 kWords = sizeof(words) / sizeof(words[0]);
  Random r(seed);
  uint32 next[kWords][3];
  for (auto& followers : next) {
    for (uint32& w : followers) w = r.below(kWords);
  }
  Bytes b;
  uint32 k = 0;
  while (b.size() < n) {
    k = r.below(5) != 0 ? next[k][r.below(3)] : r.below(kWords);
    b.insert(b.end(), words[k], words[k] + std::strlen(words[k]));
    b.push_back(r.below(10) == 0 ? '\n' : ' ');
  }
  b.resize(n);
  return b;
}

// Fixed-size records with counters, flags and repeated fields, as in tables
// of program data: long matches at distances that are multiples of 16.
inline Bytes records(size_t n, uint64 seed) {
  Random r(seed);
  Bytes b;
  uint32 id = 1000;
  while (b.size() < n) {
    byte rec[16] = {};
    id += 1 + r.below(3);
    std::memcpy(rec, &id, 4);
    rec[4] = static_cast<byte>(r.below(4));
    rec[8] = 0x90;
    rec[12] = static_cast<byte>(r.below(2) ? 0xFF : 0);
    b.insert(b.end(), rec, rec + 16);
  }
  b.resize(n);
  return b;
}

// Random base data followed by edited copies of itself, `copies` times:
// matches reach `base` bytes back, which may be most of the window.
inline Bytes editedCopies(size_t base, int copies, uint64 seed) {
  Random r(seed);
  Bytes b = randomBytes(base, seed);
  for (int c = 0; c < copies; c++) {
    size_t start = b.size() - base;
    for (size_t i = 0; i < base; i++) {
      byte x = b[start + i];
      if (r.below(4096) == 0) x ^= 0x5A;
      b.push_back(x);
    }
  }
  return b;
}

// Packed bytes in, unpacked bytes out, with the input handed over in pieces
// of at most `piece` bytes.
class MemoryIO : public UnpackIO {
 public:
  void setInput(const Bytes& packed, int piece = 1 << 30) {
    input = packed;
    readPos = 0;
    pieceSize = piece;
    output.clear();
  }
  int readPacked(byte* buffer, int count) override {
    size_t n = std::min<size_t>({size_t(count), size_t(pieceSize), input.size() - readPos});
    std::memcpy(buffer, input.data() + readPos, n);
    readPos += n;
    return static_cast<int>(n);
  }
  void writeUnpacked(const byte* buffer, size_t count) override { output.insert(output.end(), buffer, buffer + count); }

  Bytes output;

 private:
  Bytes input;
  size_t readPos = 0;
  int pieceSize = 1 << 30;
};

}  // namespace lztest
