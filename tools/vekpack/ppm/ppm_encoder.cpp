// PpmEncoder (see ppm_encoder.h).
//
// Each symbol is coded by the steps the decoder takes, in the same order, so
// that the model changes identically: in the current context the symbol is
// either found (first state, later state, or the single state of a binary
// context) or an escape is coded and the next shorter context with unmasked
// states is tried. The range encoder is the carry-less one whose decoder the
// module runs: the low end of the interval is shifted out a byte at a time,
// and where a carry could still reach the bytes already written the interval
// is narrowed to below the carry boundary instead.
//
// Order and heap: on 36 MiB of manual pages (troff text) with a 128 MiB heap,
// orders 6, 8, 10, 11, 12, 13 and 16 gave 3.18, 2.57, 2.17, 2.04, 2.02, 2.09
// and 2.15 MB. The heap is capped at 64 MiB: what the module may ask of a
// 32-bit installer's machine without a second thought, and where decoding
// stays in the same speed class (a larger heap spreads the model over more
// cache lines; 128 MiB saved another 9 % on text but decoded about 8 %
// slower). At 64 MiB, on 24 MB of manual pages, orders 12 and 16 gave 1.68
// and 1.75 MB, and on 37 MB of manual pages with documentation orders 8, 10,
// 12 and 16 gave 3.29, 3.02, 2.98 and 2.98 MB; decoding time hardly depends
// on the order (8.1 MiB/s at order 12, 9.0 MiB/s at order 8 on the latter).
// Smaller heaps cost more than they gain in speed: order 12 with 32 MiB
// gave 3.24 MB there, with 16 MiB 3.64 MB (LZ level 5: 3.35 MB).
// Higher orders need more heap per input byte, so the heap grows with the
// input (6 bytes per byte) up to the cap. A group larger than its heap
// restarts the model when the heap is full, as the decoder does.
#include "vekpack/ppm/ppm_encoder.h"

#include <algorithm>

#include "unpack/ppm_model.h"

namespace vekpack {

class PpmEncoder::RangeEncoder {
 public:
  void start() {
    low = 0;
    range = 0xFFFFFFFF;
  }
  void encode(const ppm::SubRange& sub) {
    range /= sub.scale;
    code(sub);
  }
  void encodeShift(const ppm::SubRange& sub, uint32 shift) {
    range >>= shift;
    code(sub);
  }
  void flush() {
    for (int i = 0; i < 4; i++) {
      out.push_back(byte(low >> 24));
      low <<= 8;
    }
  }
  std::vector<byte> out;

 private:
  void code(const ppm::SubRange& sub) {
    low += range * sub.lowCount;
    range *= sub.highCount - sub.lowCount;
    for (;;) {
      if ((low ^ (low + range)) >= ppm::kTop) {
        if (range >= ppm::kBot) break;
        range = (0 - low) & (ppm::kBot - 1);
      }
      out.push_back(byte(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }
  uint32 low = 0, range = 0xFFFFFFFF;
};

namespace {

// Orders above 16 come in steps of 3 in the block header.
int headerOrder(int order) {
  order = std::clamp(order, 2, ppm::kMaxOrder);
  if (order > 16) order = 16 + (order - 16) / 3 * 3;
  return order;
}

int orderCode(int order) { return order <= 16 ? order - 1 : (order - 16) / 3 + 16 - 1; }

// Control codes after the escape byte that are not literals.
bool isControlCode(byte b) { return b == 0 || (b >= 2 && b <= 5); }

constexpr byte kEndOfEntry = 2;
constexpr byte kLiteralEscape = 1;

}  // namespace

PpmEncoder::PpmEncoder(int order, uint32 maxHeap)
    : modelOrder(headerOrder(order)),
      maxHeapMb(std::clamp<uint32>(maxHeap, 1, 256)),
      model(std::make_unique<ppm::PpmModel>()),
      coder(std::make_unique<RangeEncoder>()) {}

PpmEncoder::~PpmEncoder() = default;

uint32 PpmEncoder::heapFor(uint64 bytes) const {
  uint64 mb = (bytes * 6 >> 20) + 1;
  return uint32(std::min<uint64>(mb, maxHeapMb));
}

void PpmEncoder::startBlock(const byte* sample, size_t sampleSize, uint64 size, bool continueSolid, int newEscape) {
  std::vector<byte> header;
  bool fresh = !continueSolid || !groupOpen;
  if (!fresh && groupHeapMb < maxHeapMb && heapFor(groupBytes + size) > 2 * groupHeapMb) {
    // The group has outgrown the heap it started with: a new, larger model
    // beats one that keeps restarting.
    fresh = true;
  }
  if (fresh) {
    bool grow = continueSolid && groupOpen;
    groupHeapMb = heapFor(grow ? 2 * (groupBytes + size) : size);
    if (!grow) {
      groupBytes = 0;
      // The escape byte: the least frequent byte of the entry's start, so that
      // literals needing the two-symbol form are rare. Kept for the group,
      // since later entries continue with the decoder's escape byte.
      uint32 counts[256] = {};
      sampleSize = static_cast<size_t>(std::min<uint64>({sampleSize, size, kSampleSize}));
      for (size_t i = 0; i < sampleSize; i++) counts[sample[i]]++;
      escape = byte(std::min_element(counts, counts + 256) - counts);
      if (newEscape >= 0) escape = byte(newEscape);
    }
    header.push_back(byte(0x80 | 0x40 | 0x20 | orderCode(modelOrder)));
    header.push_back(byte(groupHeapMb - 1));
    header.push_back(escape);
    model->startModel(groupHeapMb, modelOrder);
    groupOpen = true;
  } else {
    header.push_back(0x80);  // continue the model; only the coder restarts
  }
  groupBytes += size;
  coder->out.swap(header);
  coder->start();
}

std::vector<byte> PpmEncoder::finishBlock() {
  coder->flush();
  std::vector<byte> packed;
  packed.swap(coder->out);
  return packed;
}

std::vector<byte> PpmEncoder::encodeEntry(const byte* data, size_t size, bool continueSolid) {
  beginEntry(data, size, size, continueSolid);
  feed(data, size);
  finishEntry();
  std::vector<byte> packed;
  takeOutput(packed);
  return packed;
}

void PpmEncoder::beginEntry(const byte* sample, size_t sampleSize, uint64 size, bool continueSolid) {
  startBlock(sample, sampleSize, size, continueSolid, -1);
}

void PpmEncoder::feed(const byte* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    byte b = data[i];
    encodeSymbol(b);
    if (b == escape) encodeSymbol(isControlCode(b) ? kLiteralEscape : b);
  }
}

void PpmEncoder::finishEntry() {
  encodeSymbol(escape);
  encodeSymbol(kEndOfEntry);
  coder->flush();
}

void PpmEncoder::takeOutput(std::vector<byte>& out) {
  out.insert(out.end(), coder->out.begin(), coder->out.end());
  coder->out.clear();
}

std::vector<byte> PpmEncoder::encodeSymbols(const byte* symbols, size_t size, bool continueSolid, int newEscape) {
  startBlock(symbols, size, size, continueSolid, newEscape);
  for (size_t i = 0; i < size; i++) encodeSymbol(symbols[i]);
  return finishBlock();
}

void PpmEncoder::encodeSymbol(byte symbol) {
  ppm::PpmModel& m = *model;
  ppm::SubRange& sub = m.sub;
  uint32 c = m.currentContext;
  if (m.ctxNumStats(c) != 1) {
    sub.scale = m.ctxSummFreq(c);
    uint32 p = m.ctxStats(c);
    if (m.stSymbol(p) == symbol) {
      m.firstHit();
      coder->encode(sub);
    } else {
      uint32 n = m.ctxNumStats(c);
      uint32 hi = m.stFreq(p);
      uint32 i = 1;
      for (; i < n; i++) {
        p += 6;
        if (m.stSymbol(p) == symbol) break;
        hi += m.stFreq(p);
      }
      if (i < n) {
        sub.lowCount = hi;
        sub.highCount = hi + m.stFreq(p);
        m.laterHit(p);
      } else {
        sub.lowCount = hi;
        m.escapeInContext();
      }
      coder->encode(sub);
    }
  } else {
    // The probability picks the adaptive counter that hit or miss updates
    // and sets the sub-range from.
    m.binaryProbability();
    if (m.stSymbol(ppm::PpmModel::oneState(c)) == symbol) m.binaryHit();
    else m.binaryMiss();
    coder->encodeShift(sub, 14);
  }
  while (m.foundState == 0) {
    // The model holds every byte value at order 0, so a shorter context
    // with unmasked states always exists.
    m.escapeToSuffix();
    uint32 scale = m.maskedEscapeScale();
    uint32 ctx = m.currentContext;
    uint32 n = m.ctxNumStats(ctx);
    uint32 p = m.ctxStats(ctx);
    uint32 hi = 0, found = 0, foundLow = 0;
    for (uint32 i = 0; i < n; i++, p += 6) {
      byte s = m.stSymbol(p);
      if (m.isMasked(s)) continue;
      if (s == symbol) {
        found = p;
        foundLow = hi;
      }
      hi += m.stFreq(p);
    }
    sub.scale = scale + hi;
    if (found != 0) {
      sub.lowCount = foundLow;
      sub.highCount = foundLow + m.stFreq(found);
      coder->encode(sub);
      m.maskedHit(found);
    } else {
      sub.lowCount = hi;
      sub.highCount = sub.scale;
      coder->encode(sub);
      m.maskedEscape(sub.scale);
    }
  }
  m.finishSymbol();
}

}  // namespace vekpack
