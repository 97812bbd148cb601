// PpmModel: the PPMd (variant H) context model with its range decoder.
//
// PPMd predicts each byte from the longest context (up to maxOrder preceding
// bytes) seen before, escaping to shorter contexts when the byte is new
// there; escape probabilities of contexts with one state come from adaptive
// binary tables (binSumm), those of masked contexts from secondary estimates
// (seeContexts); new contexts inherit their first frequency from the shorter
// one. The model lives in a PpmHeap of the size the stream asks for and
// starts over when that heap is exhausted.
//
// The Unpacker owns one PpmModel: initBlock reads a PPMd block header,
// nextSymbol decodes one byte. The compressor (vekpack) runs the same model
// through the coding steps below (public for that reason), choosing by
// symbol where the decoder chooses by the coded count, so both sides change
// the model identically.
//
// Records in the heap (offsets into it, 0 = none):
//   state    6 bytes: symbol (u8), freq (u8), successor (u32: a context, or
//            a position in the text area for a context not built yet)
//   context  12 bytes: numStats (u16); with one state, that state inline at
//            +2; otherwise summFreq (u16) at +2 and stats (u32) at +4; then
//            suffix (u32) at +8, the context one byte shorter.
#pragma once

#include "platform/defs.h"
#include "unpack/bit_input.h"
#include "unpack/ppm_heap.h"

namespace ppm {

constexpr int kMaxOrder = 64;
constexpr uint32 kMaxFreq = 124;
constexpr uint32 kBinScale = 1 << 14;
constexpr uint32 kIntervalBits = 7;
constexpr uint32 kInterval = 1 << kIntervalBits;
constexpr uint32 kPeriodBits = 7;
constexpr uint32 kTop = 1 << 24;
constexpr uint32 kBot = 1 << 15;

struct SeeContext {
  uint16 summ;
  byte shift;
  byte count;
  // The escape estimate; takes a share of summ as it goes.
  uint32 mean() {
    uint32 r = uint32(summ >> shift);
    summ = uint16(summ - r);
    return r + (r == 0);
  }
  void update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = uint16(summ + summ);
      count = byte(3 << shift++);
    }
  }
};

// The sub-range the last decision of the model took out of its total.
struct SubRange {
  uint32 lowCount = 0, highCount = 0, scale = 0;
};

class PpmModel {
 public:
  PpmModel() = default;
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Where the range decoder takes its bytes: `input`'s buffer at bytePos;
  // `refill(owner)` is called before a byte when bytePos is near the end.
  struct Source {
    BitInput* input = nullptr;
    void (*refill)(void* owner) = nullptr;
    void* owner = nullptr;
  };

  // Reads a PPMd block header at the byte position of `source.input` (flags,
  // optional memory and escape bytes, four coder bytes) and starts the range
  // decoder; a header with the reset flag starts a new model. `escape` takes
  // a new escape byte when the header has one. False when the block cannot
  // start (no model to continue, order code 0, a failed model).
  bool initBlock(const Source& source, int& escape);
  // The next byte, or -1 for a damaged stream. After -1 the model stays
  // unusable (every call gives -1) until a header with the reset flag.
  int nextSymbol();

  // Model control shared with the compressor.
  // Reserves `heapMb` MiB (same size: the heap is kept) and starts a fresh
  // model of the given order (2..64).
  void startModel(uint32 heapMb, int order);
  void releaseHeap() {
    heap.release();
    currentContext = 0;
  }
  int order() const { return maxOrder; }
  const PpmHeap& memory() const { return heap; }

  // ---- Coding steps, used by the compressor exactly as nextSymbol uses them.
  uint32 ctxNumStats(uint32 c) const { return load16(heap.at(c)); }
  uint32 ctxSummFreq(uint32 c) const { return load16(heap.at(c + 2)); }
  uint32 ctxStats(uint32 c) const { return load32(heap.at(c + 4)); }
  uint32 ctxSuffix(uint32 c) const { return load32(heap.at(c + 8)); }
  static uint32 oneState(uint32 c) { return c + 2; }
  byte stSymbol(uint32 s) const { return heap.at(s)[0]; }
  uint32 stFreq(uint32 s) const { return heap.at(s)[1]; }
  uint32 stSuccessor(uint32 s) const { return load32(heap.at(s + 2)); }

  // Binary context (one state): the probability of that state, scaled to
  // kBinScale. Then binaryHit or binaryMiss.
  uint32 binaryProbability();
  void binaryHit();
  void binaryMiss();
  // Context with several states, `sub.scale` set to its summFreq: the first
  // state was coded (it sets the sub-range itself), a later state `q` was
  // (the caller sets the sub-range first), or an escape (low count set).
  void firstHit();
  void laterHit(uint32 q);
  void escapeInContext();
  // After an escape: moves to the next shorter context with unmasked states;
  // false when there is none (the model or the stream is broken).
  bool escapeToSuffix();
  // The escape estimate of the current (masked) context, setting `see`.
  uint32 maskedEscapeScale();
  bool isMasked(byte symbol) const { return symbolMask[symbol] == escapeStamp; }
  void mask(byte symbol) { symbolMask[symbol] = escapeStamp; }
  // Then, with the sub-range set over the unmasked states plus the escape
  // estimate: a state `q` was coded, or an escape with that total.
  void maskedHit(uint32 q);
  void maskedEscape(uint32 scale);
  // After a symbol: the model learns it and moves to the next context.
  void finishSymbol();

  // Model position shared with the compressor: the context to code in, the
  // state of the last symbol (0 after an escape), masked states so far.
  uint32 currentContext = 0;
  uint32 foundState = 0;
  int maskedCount = 0;
  // The sub-range of the last coding step.
  SubRange sub;

 private:
  void resetModel();
  void halveFrequencies();
  void updateModel();
  uint32 buildSuccessorChain(bool skip, uint32 p1);
  // Finds the state of `symbol` in context c (several states); 0 if absent.
  uint32 findState(uint32 c, byte symbol) const;
  bool validContext(uint32 c) const { return c > heap.text && c <= heap.heapEnd; }
  bool validStats(uint32 c) const;
  void setFreq(uint32 s, uint32 f) { heap.at(s)[1] = byte(f); }
  void setSuccessor(uint32 s, uint32 v) { store32(heap.at(s + 2), v); }
  void setNumStats(uint32 c, uint32 n) { store16(heap.at(c), uint16(n)); }
  void setSummFreq(uint32 c, uint32 v) { store16(heap.at(c + 2), uint16(v)); }
  void setStats(uint32 c, uint32 v) { store32(heap.at(c + 4), v); }
  void setSuffix(uint32 c, uint32 v) { store32(heap.at(c + 8), v); }
  void swapStates(uint32 a, uint32 b) {
    byte t[6];
    std::memcpy(t, heap.at(a), 6);
    std::memcpy(heap.at(a), heap.at(b), 6);
    std::memcpy(heap.at(b), t, 6);
  }
  void clearMask();
  // Range decoder.
  uint32 nextByte();
  void startDecoder();
  uint32 currentCount() {
    range /= sub.scale;
    return (code - low) / range;
  }
  uint32 currentShiftCount(uint32 shift) {
    range >>= shift;
    return (code - low) / range;
  }
  void decode() {
    low += range * sub.lowCount;
    range *= sub.highCount - sub.lowCount;
  }
  void normalize();
  bool decodeInContext();
  void decodeBinary();
  bool decodeAfterEscape();
  int fail() {
    currentContext = 0;
    return -1;
  }

  SeeContext seeContexts[25][16] = {};
  SeeContext dummySee = {0, kPeriodBits, 0};
  SeeContext* see = nullptr;
  uint16* binSlot = nullptr;
  uint32 topContext = 0;
  int initEsc = 0;
  int orderFall = 0;
  int maxOrder = 0;
  int32_t runLength = 0;
  int32_t initRunLength = 0;
  byte symbolMask[256] = {};
  byte escapeStamp = 0;
  byte prevSuccess = 0;
  byte hiBitsFlag = 0;
  uint16 binSumm[128][64] = {};
  // Range decoder: the interval (low, range), the coded value, the input.
  uint32 low = 0, code = 0, range = 0;
  Source source;
  PpmHeap heap;
};

}  // namespace ppm
