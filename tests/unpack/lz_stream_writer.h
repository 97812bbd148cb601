// Test helpers for the LZ decoder: a bit writer, canonical codes, a writer
// of LZ streams that keeps the expected output beside the stream, and an
// UnpackIO double over memory.
//
// The expected output is kept with the plain meaning of a match (each byte
// copies the one `distance` bytes before it), independently of any window.
// The writer mirrors the decoder's length bonus and low-distance repeat
// only to choose the bits; tests that pin those rules spell out their
// expected bytes and lengths by hand (the *Raw calls write bits without
// updating the expected output).
#pragma once

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "unpack/lz_constants.h"
#include "unpack/unpack_io.h"

namespace unpack_test {

class BitWriter {
 public:
  // Appends the low n bits of value, most significant first.
  void put(uint32 value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      if (bitCount % 8 == 0) data.push_back(0);
      if ((value >> i) & 1) data.back() |= byte(0x80 >> (bitCount % 8));
      bitCount++;
    }
  }
  void alignToByte() {
    while (bitCount % 8 != 0) put(0, 1);
  }
  std::vector<byte> data;
  size_t bitCount = 0;
};

struct Code {
  uint32 bits = 0;
  int length = 0;
};

// Canonical codes: by length, then by symbol, starting from all zeros.
inline std::vector<Code> canonicalCodes(const std::vector<int>& lengths) {
  std::vector<Code> codes(lengths.size());
  uint32 next = 0;
  for (int length = 1; length <= 15; length++) {
    for (size_t s = 0; s < lengths.size(); s++) {
      if (lengths[s] == length) codes[s] = {next++, length};
    }
    next <<= 1;
  }
  return codes;
}

// Table lengths of one LZ block. The defaults give every symbol a code.
struct TableLengths {
  std::vector<int> main = std::vector<int>(lz::kMainSymbols, 9);
  std::vector<int> dist = std::vector<int>(lz::kDistSymbols, 6);
  std::vector<int> lowDist = std::vector<int>(lz::kLowDistSymbols, 5);
  std::vector<int> repLen = std::vector<int>(lz::kRepLenSymbols, 5);

  std::vector<int> all() const {
    std::vector<int> v = main;
    v.insert(v.end(), dist.begin(), dist.end());
    v.insert(v.end(), lowDist.begin(), lowDist.end());
    v.insert(v.end(), repLen.begin(), repLen.end());
    return v;
  }
};

class LzStreamWriter {
 public:
  enum class LengthCoding { Plain, Runs };

  // A block header with the given tables. `keepLengths` codes them as
  // differences to the previous header's; `coding` Runs uses the repeat and
  // zero-run codes 16..19 where they fit.
  void header(const TableLengths& tables = TableLengths(), bool keepLengths = false,
              LengthCoding coding = LengthCoding::Plain) {
    out.alignToByte();
    out.put(0, 1);
    out.put(keepLengths ? 1 : 0, 1);
    // The code of the length list: every one of the 20 codes gets 5 bits.
    for (int i = 0; i < 20; i++) out.put(5, 4);
    std::vector<Code> lengthCodes = canonicalCodes(std::vector<int>(20, 5));
    std::vector<int> lengths = tables.all();
    if (!keepLengths) previous.assign(lz::kTableLengths, 0);
    for (size_t i = 0; i < lengths.size();) {
      int run = 1;
      while (i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
      if (coding == LengthCoding::Runs && lengths[i] == 0 && run >= 3) {
        int n = std::min(run, 138);
        if (n >= 11) {
          putCode(lengthCodes[19]);
          out.put(n - 11, 7);
        } else {
          putCode(lengthCodes[18]);
          out.put(n - 3, 3);
        }
        i += n;
        continue;
      }
      if (coding == LengthCoding::Runs && i > 0 && lengths[i - 1] == lengths[i] && run >= 3) {
        int n = std::min(run, 138);
        if (n >= 11) {
          putCode(lengthCodes[17]);
          out.put(n - 11, 7);
        } else {
          putCode(lengthCodes[16]);
          out.put(n - 3, 3);
        }
        i += n;
        continue;
      }
      putCode(lengthCodes[(lengths[i] - previous[i]) & 15]);
      i++;
    }
    previous = lengths;
    mainCodes = canonicalCodes(tables.main);
    distCodes = canonicalCodes(tables.dist);
    lowDistCodes = canonicalCodes(tables.lowDist);
    repLenCodes = canonicalCodes(tables.repLen);
    lastLow = 0;
    lowRepeatLeft = 0;
  }

  void literal(byte b) {
    putCode(mainCodes.at(b));
    expected.push_back(char(b));
  }
  void literals(const std::string& s) {
    for (char c : s) literal(byte(c));
  }

  // A match with explicit length and distance; the length includes the
  // bonus the distance earns. `lowRepeat` sends low-distance code 16
  // (the low four bits must equal the last ones sent).
  void match(uint32 length, uint32 distance, bool lowRepeat = false) {
    uint32 bonus = (distance >= lz::kFirstBonusDistance) + (distance >= lz::kSecondBonusDistance);
    uint32 coded = length - bonus - 3;
    int slot = lengthSlot(coded);
    putCode(mainCodes.at(lz::kFirstLongMatch + slot));
    out.put(coded - lz::kLengthBase[slot], lz::kLengthExtraBits[slot]);
    putDistance(distance, lowRepeat);
    pushRecent(distance);
    lastLength = length;
    copyExpected(length, distance);
  }
  // The same symbol, spelled out: length slot and its extra bits, then the
  // distance. Expected output is not updated.
  void matchRaw(int lengthSlot, uint32 lengthExtra, uint32 distance) {
    putCode(mainCodes.at(lz::kFirstLongMatch + lengthSlot));
    out.put(lengthExtra, lz::kLengthExtraBits[lengthSlot]);
    putDistance(distance, false);
  }

  // A match at recentDistances[k].
  void recent(int k, uint32 length) {
    uint32 distance = recentDistances[k];
    for (int i = k; i > 0; i--) recentDistances[i] = recentDistances[i - 1];
    recentDistances[0] = distance;
    recentRaw(k, length);
    lastLength = length;
    copyExpected(length, distance);
  }
  void recentRaw(int k, uint32 length) {
    putCode(mainCodes.at(lz::kFirstRecentMatch + k));
    uint32 coded = length - 2;
    int slot = lengthSlot(coded);
    putCode(repLenCodes.at(slot));
    out.put(coded - lz::kLengthBase[slot], lz::kLengthExtraBits[slot]);
  }

  // A two-byte match at distance 1..256.
  void shortMatch(uint32 distance) {
    int slot = 7;
    while (lz::kShortDistBase[slot] + 1u > distance) slot--;
    putCode(mainCodes.at(lz::kFirstShortMatch + slot));
    out.put(distance - 1 - lz::kShortDistBase[slot], lz::kShortDistExtraBits[slot]);
    pushRecent(distance);
    lastLength = 2;
    copyExpected(2, distance);
  }

  void repeatLast() {
    putCode(mainCodes.at(lz::kRepeatLastMatch));
    if (lastLength != 0) copyExpected(lastLength, recentDistances[0]);
  }
  void repeatLastRaw() { putCode(mainCodes.at(lz::kRepeatLastMatch)); }

  // Appends n bytes of output cheaply: one literal, then matches at
  // distance 1 (the writer's recent distances change accordingly).
  void fill(size_t n, byte value) {
    if (n == 0) return;
    literal(value);
    n--;
    while (n >= 3) {
      uint32 length = uint32(std::min<size_t>(n, 258));
      if (n - length == 1 || n - length == 2) length -= 3;
      match(length, 1);
      n -= length;
    }
    while (n-- > 0) literal(value);
  }

  // Bytes that differ from their neighbours, so that a wrong distance shows.
  void noise(size_t n, uint32 seed = 1) {
    for (size_t i = 0; i < n; i++) {
      seed = seed * 1103515245u + 12345u;
      literal(byte(seed >> 16));
    }
  }

  // End of block, a new block with new tables follows (call header next).
  void endBlockNewTables() {
    putCode(mainCodes.at(lz::kEndOfBlock));
    out.put(1, 1);
  }
  // End of the entry: "00" keeps the tables for the next solid entry, "01" not.
  void endEntry(bool keepTables) {
    putCode(mainCodes.at(lz::kEndOfBlock));
    out.put(0, 1);
    out.put(keepTables ? 0 : 1, 1);
  }

  // Starts the packed data of the next entry (the decoder reads each entry
  // from a byte boundary); the expected output of an entry is what was added
  // since.
  std::vector<byte> takeEntry() {
    std::vector<byte> data = out.data;
    data.resize(data.size() + 8, 0);  // a little padding, as an encoder flushes whole bytes
    out = BitWriter();
    entryStart = lastEntryEnd;
    lastEntryEnd = expected.size();
    return data;
  }
  std::string entryExpected() const { return expected.substr(entryStart, lastEntryEnd - entryStart); }

  void putCode(const Code& c) {
    if (c.length == 0) throw std::logic_error("symbol has no code");
    out.put(c.bits, c.length);
  }
  void copyExpected(uint32 length, uint32 distance) {
    if (distance == 0 || distance > expected.size()) throw std::logic_error("distance before the stream start");
    for (uint32 i = 0; i < length; i++) expected.push_back(expected[expected.size() - distance]);
  }

  BitWriter out;
  std::string expected;
  std::vector<Code> mainCodes, distCodes, lowDistCodes, repLenCodes;
  std::vector<int> previous = std::vector<int>(lz::kTableLengths, 0);
  uint32 recentDistances[4] = {};
  uint32 lastLength = 0;
  uint32 lastLow = 0;
  int lowRepeatLeft = 0;
  size_t entryStart = 0, lastEntryEnd = 0;

 private:
  static int lengthSlot(uint32 coded) {
    for (int slot = 27; slot >= 0; slot--) {
      if (lz::kLengthBase[slot] <= coded) {
        if (coded - lz::kLengthBase[slot] >= (1u << lz::kLengthExtraBits[slot])) throw std::logic_error("length");
        return slot;
      }
    }
    throw std::logic_error("length");
  }
  void pushRecent(uint32 distance) {
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
  }
  void putDistance(uint32 distance, bool lowRepeat) {
    uint32 value = distance - 1;
    int slot = lz::kDistSymbols - 1;
    while (lz::kDistSlots.base[slot] > value) slot--;
    putCode(distCodes.at(slot));
    uint32 extra = value - lz::kDistSlots.base[slot];
    int bits = lz::kDistSlots.extraBits[slot];
    if (slot <= 9) {
      out.put(extra, bits);
      return;
    }
    if (bits > 4) out.put(extra >> 4, bits - 4);
    uint32 low = extra & 15;
    if (lowRepeatLeft > 0) {
      if (low != lastLow) throw std::logic_error("low bits must repeat");
      lowRepeatLeft--;
    } else if (lowRepeat) {
      if (low != lastLow) throw std::logic_error("low bits must repeat");
      putCode(lowDistCodes.at(16));
      lowRepeatLeft = 15;
    } else {
      putCode(lowDistCodes.at(low));
      lastLow = low;
    }
  }
};

// Packed input from memory, output to a string.
class MemoryIO : public UnpackIO {
 public:
  MemoryIO() = default;
  explicit MemoryIO(std::vector<byte> data) : input(std::move(data)) {}

  int readPacked(byte* buffer, int count) override {
    readCalls++;
    if (failReads) return -1;
    size_t n = std::min(size_t(count), input.size() - position);
    if (n > 0) memcpy(buffer, input.data() + position, n);
    position += n;
    return int(n);
  }
  void writeUnpacked(const byte* buffer, size_t count) override {
    output.append(reinterpret_cast<const char*>(buffer), count);
    writeCalls++;
  }
  // The next entry's packed data.
  void setInput(std::vector<byte> data) {
    input = std::move(data);
    position = 0;
  }

  std::vector<byte> input;
  size_t position = 0;
  bool failReads = false;
  std::string output;
  int readCalls = 0;
  int writeCalls = 0;
};

}  // namespace unpack_test
