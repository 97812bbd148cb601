// PpmModel (see ppm_model.h): the model's rules and the decoder.
//
// Every rule here changes the model the same way in the compressor, so the
// constants and the order of operations are those of the published variant H
// and must not be "simplified": a different rounding or a different free
// list taken changes every byte that follows.
//
// A damaged stream cannot make the model itself inconsistent (any sequence
// of symbols is a valid history), but it can leave a decoding step half
// done. Such a step ends in fail(), which drops the current context, so
// nothing continues from the half-done state; references that lead outside
// the heap are checked where they are followed.
#include "unpack/ppm_model.h"

#include <algorithm>

namespace ppm {

namespace {

// Indexed by k, the low three bits of a binSumm column; resetModel sets each slot in row i to
// kBinScale minus entry k / (i + 2), so rows for larger state frequencies start with a higher hit
// probability.
constexpr uint16 kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by p >> 10 for the binary probability p left after a miss; the value goes to initEsc,
// which updateModel adds to summFreq when a one-state context gains its second state.
constexpr byte kEscapeByProbability[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Built when a model starts rather than stored in the program: 768 bytes of
// the module, for a few hundred stores per start.
struct IndexTables {
  // binIndex: by the number of states of the suffix minus one.
  byte binIndex[256];
  // seeIndex: by the number of unmasked states minus one.
  byte seeIndex[256];
  // highBitFlag: 8 for symbols 0x40 and above.
  byte highBitFlag[256];
  // Fills the tables again on every model start; the values never change, so repeated calls leave
  // them the same.
  void fill() {
    binIndex[0] = 0;
    binIndex[1] = 2;
    for (int i = 2; i < 11; i++) binIndex[i] = 4;
    for (int i = 11; i < 256; i++) binIndex[i] = 6;
    int i = 0;
    for (; i < 3; i++) seeIndex[i] = byte(i);
    // After 0, 1 and 2, each value appears one more time than the one before: 3 once (index 3), 4
    // twice (4-5), 5 three times (6-8), and so on up to index 255.
    for (int value = 3, left = 1, step = 1; i < 256; i++) {
      seeIndex[i] = byte(value);
      if (--left == 0) {
        left = ++step;
        value++;
      }
    }
    for (int s = 0; s < 256; s++) highBitFlag[s] = s < 0x40 ? 0 : 8;
  }
};
IndexTables gIndex;

constexpr uint32 kStateSize = 6;

}  // namespace

// ---- Model start and restart.

void PpmModel::startModel(uint32 heapMb, int order) {
  // gIndex is shared by every PpmModel and must be filled before binaryProbability or
  // maskedEscapeScale reads it.
  gIndex.fill();
  heap.reserve(heapMb);
  escapeStamp = 1;
  maxOrder = order;
  resetModel();
  // With shift at kPeriodBits, update() never changes dummySee; it stands in for `see` in a
  // 256-state context, whose escape scale is fixed at 1.
  dummySee.shift = kPeriodBits;
}

void PpmModel::resetModel() {
  std::memset(symbolMask, 0, sizeof symbolMask);
  heap.layout();
  // A negative start value: order 6 gives -7. binaryProbability sets bit 0x20 of its column while
  // runLength is below zero.
  initRunLength = -std::min(maxOrder, 12) - 1;
  // The root context comes first after layout(), and its suffix of 0 ends every suffix walk.
  uint32 c = heap.allocContextUnit();
  currentContext = topContext = c;
  setSuffix(c, 0);
  orderFall = maxOrder;
  setNumStats(c, 256);
  setSummFreq(c, 257);
  // 256 states of 6 bytes fill 1536 bytes, exactly 128 units of 12.
  uint32 stats = heap.allocUnits(128);
  setStats(c, stats);
  foundState = stats;
  runLength = initRunLength;
  prevSuccess = 0;
  for (uint32 i = 0; i < 256; i++) {
    byte* s = heap.at(stats + i * kStateSize);
    s[0] = byte(i);
    s[1] = 1;
    store32(s + 2, 0);
  }
  for (int i = 0; i < 128; i++) {
    for (int k = 0; k < 8; k++) {
      // Every k is repeated in columns k, k + 8, ..., k + 56, so the other column bits start with
      // the same probability.
      for (int m = 0; m < 64; m += 8) binSumm[i][k + m] = uint16(kBinScale - kInitBinEsc[k] / (i + 2));
    }
  }
  for (int i = 0; i < 25; i++) {
    // Row 0 starts with summ 80 and shift 3, so its first mean() is 80 >> 3 = 10.
    for (int k = 0; k < 16; k++) seeContexts[i][k] = {uint16((5 * i + 10) << 3), 3, 4};
  }
}

void PpmModel::clearMask() {
  // At stamp 1 with every mask byte zeroed, isMasked is false for all symbols.
  escapeStamp = 1;
  std::memset(symbolMask, 0, sizeof symbolMask);
}

// ---- Lookups.

bool PpmModel::validStats(uint32 c) const {
  uint32 n = ctxNumStats(c);
  uint32 stats = ctxStats(c);
  // At least two states, the array above the text area and wholly below limit(): 256 states need
  // 1536 bytes between stats and limit().
  return n >= 2 && n <= 256 && stats > heap.text && stats <= heap.limit() && heap.limit() - stats >= n * kStateSize;
}

uint32 PpmModel::findState(uint32 c, byte symbol) const {
  uint32 stats = ctxStats(c);
  uint32 n = ctxNumStats(c);
  const byte* s = heap.at(stats);
  for (uint32 i = 0; i < n; i++, s += kStateSize) {
    if (s[0] == symbol) return stats + i * kStateSize;
  }
  return 0;
}

// ---- Coding steps.

uint32 PpmModel::binaryProbability() {
  uint32 c = currentContext;
  uint32 s = oneState(c);
  hiBitsFlag = gIndex.highBitFlag[stSymbol(foundState)];
  uint32 suffixStates = ctxNumStats(ctxSuffix(c));
  // Column = prevSuccess (0/1) + binIndex (0, 2, 4, 6) + hiBitsFlag of the previous symbol (0/8) +
  // 16 when this state's symbol is 0x40 or above + 0x20 while runLength is negative; the largest
  // sum is 1+6+8+16+32 = 63, within the 64 columns.
  binSlot = &binSumm[(stFreq(s) - 1) & 127][prevSuccess + gIndex.binIndex[(suffixStates - 1) & 255] + hiBitsFlag +
                                            2 * gIndex.highBitFlag[stSymbol(s)] + ((runLength >> 26) & 0x20)];
  return *binSlot;
}

void PpmModel::binaryHit() {
  uint32 s = oneState(currentContext);
  uint32 p = *binSlot;
  foundState = s;
  uint32 f = stFreq(s);
  if (f < 128) setFreq(s, f + 1);
  sub.lowCount = 0;
  sub.highCount = p;
  *binSlot = uint16(p + kInterval - ((p + 32) >> 7));
  prevSuccess = 1;
  runLength++;
}

void PpmModel::binaryMiss() {
  uint32 s = oneState(currentContext);
  uint32 p = *binSlot;
  sub.lowCount = p;
  // The hit probability falls by the same step: p = 8192 becomes 8128, and initEsc takes the table
  // entry at 8128 >> 10 = 7.
  p -= (p + 32) >> 7;
  *binSlot = uint16(p);
  sub.highCount = kBinScale;
  initEsc = kEscapeByProbability[p >> 10];
  maskedCount = 1;
  mask(stSymbol(s));
  prevSuccess = 0;
  foundState = 0;
}

void PpmModel::firstHit() {
  uint32 c = currentContext;
  uint32 p = ctxStats(c);
  uint32 hi = stFreq(p);
  sub.lowCount = 0;
  sub.highCount = hi;
  // Success means the first state held more than half of the total; only then does runLength grow.
  prevSuccess = 2 * hi > sub.scale;
  runLength += prevSuccess;
  foundState = p;
  setFreq(p, hi + 4);
  setSummFreq(c, ctxSummFreq(c) + 4);
  if (hi + 4 > kMaxFreq) halveFrequencies();
}

void PpmModel::laterHit(uint32 q) {
  uint32 c = currentContext;
  prevSuccess = 0;
  foundState = q;
  uint32 f = stFreq(q) + 4;
  setFreq(q, f);
  setSummFreq(c, ctxSummFreq(c) + 4);
  // One swap per hit moves a state that now outweighs its neighbour one place forward, keeping the
  // array roughly sorted by frequency; halving is checked only after such a swap.
  if (f > stFreq(q - kStateSize)) {
    swapStates(q, q - kStateSize);
    foundState = q - kStateSize;
    if (f > kMaxFreq) halveFrequencies();
  }
}

void PpmModel::escapeInContext() {
  uint32 c = currentContext;
  prevSuccess = 0;
  hiBitsFlag = gIndex.highBitFlag[stSymbol(foundState)];
  uint32 n = ctxNumStats(c);
  uint32 p = ctxStats(c);
  // Every state here is masked, so the shorter contexts code the symbol among the rest; the caller
  // has already set sub.lowCount to the sum of all freqs.
  for (uint32 i = 0; i < n; i++, p += kStateSize) mask(stSymbol(p));
  maskedCount = int(n);
  foundState = 0;
  sub.highCount = sub.scale;
}

bool PpmModel::escapeToSuffix() {
  uint32 c = currentContext;
  do {
    orderFall++;
    c = ctxSuffix(c);
    if (!validContext(c)) return false;
  } while (int(ctxNumStats(c)) == maskedCount);
  currentContext = c;
  // Every state of a longer context is also in its suffix; fewer states than
  // masked ones, or a broken state array, cannot come from a sound model.
  return int(ctxNumStats(c)) > maskedCount && validStats(c);
}

uint32 PpmModel::maskedEscapeScale() {
  uint32 c = currentContext;
  int n = int(ctxNumStats(c));
  // Only the root can hold all 256 symbols; there the escape gets the fixed scale 1.
  if (n == 256) {
    see = &dummySee;
    return 1;
  }
  int d = n - maskedCount;
  uint32 suffix = ctxSuffix(c);
  int suffixStates = validContext(suffix) ? int(ctxNumStats(suffix)) : 0;
  // Row by unmasked count d; column bits: 1 if d < suffixStates - n, 2 if summFreq < 11n, 4 if
  // more states are masked than left, plus hiBitsFlag 8. For n = 5, maskedCount = 2, summFreq 40,
  // a 10-state suffix, hiBitsFlag 0: d = 3, column 1 + 2 + 0 = 3.
  see = &seeContexts[gIndex.seeIndex[(d - 1) & 255]][(d < suffixStates - n) + 2 * (ctxSummFreq(c) < uint32(11 * n)) +
                                                     4 * (maskedCount > d) + hiBitsFlag];
  return see->mean();
}

void PpmModel::maskedHit(uint32 q) {
  uint32 c = currentContext;
  see->update();
  foundState = q;
  uint32 f = stFreq(q) + 4;
  setFreq(q, f);
  setSummFreq(c, ctxSummFreq(c) + 4);
  if (f > kMaxFreq) halveFrequencies();
  // A new stamp unmasks every symbol at once; when the byte wraps to 0, finishSymbol calls
  // clearMask.
  escapeStamp++;
  runLength = initRunLength;
}

void PpmModel::maskedEscape(uint32 scale) {
  uint32 c = currentContext;
  uint32 n = ctxNumStats(c);
  uint32 p = ctxStats(c);
  for (uint32 i = 0; i < n; i++, p += kStateSize) mask(stSymbol(p));
  // The SEE estimate grows by the full total of this step, the escape share plus the unmasked
  // frequencies.
  see->summ = uint16(see->summ + scale);
  maskedCount = int(n);
}

void PpmModel::finishSymbol() {
  uint32 successor = stSuccessor(foundState);
  // A successor above the text area is a built context; one at or below it is a text position
  // still to be turned into contexts, which updateModel does.
  if (orderFall == 0 && successor > heap.text) {
    currentContext = topContext = successor;
  } else {
    updateModel();
    // escapeStamp is 0 after a restart in updateModel or after the stamp wrapped.
    if (escapeStamp == 0) clearMask();
  }
}

// ---- Frequencies and model growth.

void PpmModel::halveFrequencies() {
  uint32 c = currentContext;
  uint32 oldCount = ctxNumStats(c);
  uint32 stats = ctxStats(c);
  // The found state moves to the front first, so it keeps rank 0 through the halving.
  for (uint32 p = foundState; p != stats; p -= kStateSize) swapStates(p, p - kStateSize);
  setFreq(stats, stFreq(stats) + 4);
  uint32 summ = ctxSummFreq(c) + 4;
  // esc starts as summFreq minus the first freq; subtracting every other freq below leaves the
  // escape count.
  int esc = int(summ) - int(stFreq(stats));
  // Halving rounds up while orderFall is nonzero, down otherwise: freq 7 becomes 4 or 3.
  uint32 add = orderFall != 0;
  uint32 f0 = (stFreq(stats) + add) >> 1;
  setFreq(stats, f0);
  summ = f0;
  for (uint32 i = 1; i < oldCount; i++) {
    uint32 p = stats + i * kStateSize;
    esc -= int(stFreq(p));
    uint32 f = (stFreq(p) + add) >> 1;
    setFreq(p, f);
    summ += f;
    if (f > stFreq(p - kStateSize)) {
      // Stable insertion: past every earlier state with a smaller freq.
      byte moving[kStateSize];
      std::memcpy(moving, heap.at(p), kStateSize);
      uint32 q = p;
      do {
        std::memcpy(heap.at(q), heap.at(q - kStateSize), kStateSize);
        q -= kStateSize;
      } while (q != stats && f > stFreq(q - kStateSize));
      std::memcpy(heap.at(q), moving, kStateSize);
    }
  }
  uint32 count = oldCount;
  // The array is sorted, so states halved to 0 sit at its end; they are dropped and their
  // frequency share moves to esc.
  if (stFreq(stats + (oldCount - 1) * kStateSize) == 0) {
    uint32 zeros = 0;
    while (zeros < oldCount - 1 && stFreq(stats + (oldCount - 1 - zeros) * kStateSize) == 0) zeros++;
    esc += int(zeros);
    count = oldCount - zeros;
    setNumStats(c, count);
    if (count == 1) {
      byte first[kStateSize];
      std::memcpy(first, heap.at(stats), kStateSize);
      // With one state left the context becomes binary: freq and esc are halved together until esc
      // is at most 1, then the state moves inline and its array is freed.
      do {
        first[1] = byte(first[1] - (first[1] >> 1));
        esc >>= 1;
      } while (esc > 1);
      heap.freeUnits(stats, (oldCount + 1) / 2);
      std::memcpy(heap.at(oneState(c)), first, kStateSize);
      foundState = oneState(c);
      return;
    }
  }
  // Halves esc rounding up: 7 becomes 4.
  esc -= esc >> 1;
  summ += uint32(esc);
  setSummFreq(c, summ);
  // Two states fit in one unit: 5 states need 3 units, 4 need 2.
  uint32 oldUnits = (oldCount + 1) / 2, newUnits = (count + 1) / 2;
  if (oldUnits != newUnits) setStats(c, heap.shrinkUnits(stats, oldUnits, newUnits));
  foundState = ctxStats(c);
}

// Collects states down the suffix chain whose successor is still the text position `up`, stopping
// at one that leads to a built context, then builds one-state contexts for the collected states
// from the shortest up. skip leaves out foundState; p1 is a suffix state updateModel has already
// found.
uint32 PpmModel::buildSuccessorChain(bool skip, uint32 p1) {
  uint32 pc = currentContext;
  uint32 up = stSuccessor(foundState);
  byte symbol = stSymbol(foundState);
  uint32 chain[kMaxOrder];
  int count = 0;
  bool walk = true;
  if (!skip) {
    chain[count++] = foundState;
    if (ctxSuffix(pc) == 0) walk = false;
  }
  if (walk) {
    uint32 p = 0;
    bool haveP = false;
    if (p1 != 0) {
      p = p1;
      pc = ctxSuffix(pc);
      haveP = true;
    }
    for (;;) {
      if (!haveP) {
        pc = ctxSuffix(pc);
        if (ctxNumStats(pc) != 1) {
          p = findState(pc, symbol);
          if (p == 0) return 0;
        } else {
          p = oneState(pc);
        }
      }
      haveP = false;
      if (stSuccessor(p) != up) {
        pc = stSuccessor(p);
        break;
      }
      // chain holds kMaxOrder entries; a longer walk returns 0, which restarts the model.
      if (count >= kMaxOrder) return 0;
      chain[count++] = p;
      if (ctxSuffix(pc) == 0) break;
    }
  }
  if (count == 0) return pc;

  // The byte at text position up is the one that followed this context in the input; it becomes
  // the single symbol of each new context.
  byte upSymbol = heap.at(up)[0];
  uint32 upFreq;
  if (ctxNumStats(pc) != 1) {
    if (pc <= heap.text) return 0;
    uint32 p = findState(pc, upSymbol);
    if (p == 0) return 0;
    uint32 cf = stFreq(p) - 1;
    uint32 s0 = ctxSummFreq(pc) - ctxNumStats(pc) - cf;
    // cf and s0 give the new state's freq: cf = 1, s0 = 10 gives 1; cf = 10, s0 = 4 gives 1 + (20
    // + 12 - 1) / 8 = 4.
    if (2 * cf <= s0) {
      upFreq = 1 + (5 * cf > s0);
    } else {
      if (s0 == 0) return 0;
      upFreq = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
    }
  } else {
    upFreq = stFreq(oneState(pc));
  }
  while (count > 0) {
    uint32 c = heap.allocContextUnit();
    if (c == 0) return 0;
    setNumStats(c, 1);
    byte* s = heap.at(oneState(c));
    s[0] = upSymbol;
    s[1] = byte(upFreq);
    // The new state's successor is the next text position, itself to be built later.
    store32(s + 2, up + 1);
    setSuffix(c, pc);
    // Entries leave the chain from its shortest context up, so each new context gets the one built
    // before as its suffix.
    setSuccessor(chain[--count], c);
    pc = c;
  }
  return pc;
}

void PpmModel::updateModel() {
  byte fsSymbol = stSymbol(foundState);
  uint32 fsFreq = stFreq(foundState);
  uint32 fsSuccessor = stSuccessor(foundState);
  uint32 p = 0;
  uint32 c = ctxSuffix(currentContext);
  // Only a found state below kMaxFreq / 4 = 31 also gets credited in the suffix: +2 in a context
  // with several states, +1 up to 32 in a binary one.
  if (fsFreq < kMaxFreq / 4 && c != 0) {
    if (ctxNumStats(c) != 1) {
      p = ctxStats(c);
      if (stSymbol(p) != fsSymbol) {
        p = findState(c, fsSymbol);
        if (p == 0) goto restart;
        // The suffix state moves one place forward when it now ties or passes its neighbour, as in
        // laterHit.
        if (stFreq(p) >= stFreq(p - kStateSize)) {
          swapStates(p, p - kStateSize);
          p -= kStateSize;
        }
      }
      if (stFreq(p) < kMaxFreq - 9) {
        setFreq(p, stFreq(p) + 2);
        setSummFreq(c, ctxSummFreq(c) + 2);
      }
    } else {
      p = oneState(c);
      if (stFreq(p) < 32) setFreq(p, stFreq(p) + 1);
    }
  }

  if (orderFall == 0) {
    uint32 next = buildSuccessorChain(true, p);
    setSuccessor(foundState, next);
    currentContext = topContext = next;
    if (next == 0) goto restart;
    return;
  }

  {
    // The symbol is appended to the text area; its new position is the successor of contexts that
    // do not exist yet.
    heap.at(heap.text)[0] = fsSymbol;
    heap.text++;
    uint32 successor = heap.text;
    // The text area meeting units taken from it means the heap is full; the model starts over.
    if (heap.text >= heap.fakeUnitsStart) goto restart;

    if (fsSuccessor != 0) {
      if (fsSuccessor <= heap.text) {
        fsSuccessor = buildSuccessorChain(false, p);
        if (fsSuccessor == 0) goto restart;
      }
      if (--orderFall == 0) {
        successor = fsSuccessor;
        // At the top order the successor is the built context, and the appended byte is taken back
        // unless the walk started in topContext.
        if (topContext != currentContext) heap.text--;
      }
    } else {
      setSuccessor(foundState, successor);
      fsSuccessor = currentContext;
    }

    uint32 ns = ctxNumStats(currentContext);
    uint32 s0 = ctxSummFreq(currentContext) - ns - (fsFreq - 1);
    // Each context passed on the way down by escapes, from topContext to the one that coded the
    // symbol, gains a state for it.
    for (uint32 pc = topContext; pc != currentContext; pc = ctxSuffix(pc)) {
      uint32 ns1 = ctxNumStats(pc);
      if (ns1 != 1) {
        // An even count fills its ns1 / 2 units, so the array grows by one: 4 states in 2 units
        // move to 3.
        if ((ns1 & 1) == 0) {
          uint32 stats = heap.growUnits(ctxStats(pc), ns1 >> 1);
          if (stats == 0) goto restart;
          setStats(pc, stats);
        }
        uint32 summ = ctxSummFreq(pc);
        summ += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1));
        setSummFreq(pc, summ);
      } else {
        // A binary context gets a one-unit array holding its inline state plus the new one.
        uint32 stats = heap.allocUnits(1);
        if (stats == 0) goto restart;
        std::memcpy(heap.at(stats), heap.at(oneState(pc)), kStateSize);
        setStats(pc, stats);
        uint32 f = stFreq(stats);
        // Its freq doubles while below 30, else becomes 120.
        f = f < kMaxFreq / 4 - 1 ? f + f : kMaxFreq - 4;
        setFreq(stats, f);
        setSummFreq(pc, f + uint32(initEsc) + (ns > 3));
      }
      uint32 summ = ctxSummFreq(pc);
      uint32 cf = 2 * fsFreq * (summ + 6);
      uint32 sf = s0 + summ;
      // fsFreq 2, summ 10, s0 20: cf = 64, sf = 30, 64 < 180, so cf = 1 + 1 + 0 = 2 and summ grows
      // by 3.
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        summ += 3;
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        summ += cf;
      }
      setSummFreq(pc, summ);
      // The new state goes at index ns1, in room made by the growth above or the two-state array.
      byte* s = heap.at(ctxStats(pc) + ns1 * kStateSize);
      s[0] = fsSymbol;
      s[1] = byte(cf);
      store32(s + 2, successor);
      setNumStats(pc, ns1 + 1);
    }
    topContext = currentContext = fsSuccessor;
    return;
  }

restart:
  resetModel();
  // resetModel leaves escapeStamp as it was; 0 makes finishSymbol clear the masks.
  escapeStamp = 0;
}

// ---- Decoder.

uint32 PpmModel::nextByte() {
  BitInput& in = *source.input;
  // Refilling before the read keeps bytePos within the buffer for the bytes normalize takes next.
  if (in.bytePos > BitInput::kMaxInput - BitInput::kRefillMargin) source.refill(source.owner);
  // Past the buffer (only a stream that ended long ago gets here) the bytes
  // have no meaning; the caller's refill check ends the block.
  if (uint32(in.bytePos) >= uint32(BitInput::kMaxInput + BitInput::kSpareBytes)) return 0;
  return in.buffer[in.bytePos++];
}

void PpmModel::startDecoder() {
  low = 0;
  code = 0;
  range = 0xFFFFFFFF;
  // The first four bytes become code, the first byte highest.
  for (int i = 0; i < 4; i++) code = (code << 8) | nextByte();
}

void PpmModel::normalize() {
  for (;;) {
    // Bytes are shifted out while low and low + range agree in the top byte; a range below kBot is
    // cut to the next kBot boundary so the loop can go on.
    if ((low ^ (low + range)) >= kTop) {
      if (range >= kBot) break;
      range = (0 - low) & (kBot - 1);
    }
    code = (code << 8) | nextByte();
    range <<= 8;
    low <<= 8;
  }
}

bool PpmModel::initBlock(const Source& from, int& escape) {
  source = from;
  BitInput& in = *source.input;
  // Flags: 0x20 reset, 0x40 escape byte present, low five bits the order code.
  uint32 flags = in.getBits(8);
  bool reset = (flags & 0x20) != 0;
  uint32 memory = 0;
  if (reset) {
    memory = in.getBits(8);
  } else if (!heap.exists()) {
    return false;
  }
  if (flags & 0x40) escape = int(in.getBits(8));
  startDecoder();
  if (reset) {
    int order = int(flags & 0x1F) + 1;
    // Order codes above 15 step by three: code 0x1F gives 32, then 16 + 16 * 3 = 64.
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      releaseHeap();
      return false;
    }
    // The memory byte counts MiB less one: 0 reserves 1 MiB.
    startModel(memory + 1, order);
  }
  // Without a reset, a model that failed earlier keeps currentContext at 0 and the block cannot
  // start.
  return currentContext != 0;
}

void PpmModel::decodeBinary() {
  uint32 p = binaryProbability();
  // The range is split into kBinScale parts; a count below p is the single state.
  if (currentShiftCount(14) < p) binaryHit();
  else binaryMiss();
}

bool PpmModel::decodeInContext() {
  uint32 c = currentContext;
  sub.scale = ctxSummFreq(c);
  // A zero scale or a range smaller than it would divide by zero in currentCount.
  if (sub.scale == 0 || range / sub.scale == 0) return false;
  uint32 count = currentCount();
  if (count >= sub.scale) return false;
  uint32 p = ctxStats(c);
  uint32 hi = stFreq(p);
  if (count < hi) {
    firstHit();
    return true;
  }
  // The escape path below reads the symbol of the previous foundState for hiBitsFlag.
  if (foundState == 0) return false;
  uint32 n = ctxNumStats(c);
  for (uint32 i = 1; i < n; i++) {
    p += kStateSize;
    hi += stFreq(p);
    if (hi > count) {
      sub.lowCount = hi - stFreq(p);
      sub.highCount = hi;
      laterHit(p);
      return true;
    }
  }
  sub.lowCount = hi;
  escapeInContext();
  return true;
}

bool PpmModel::decodeAfterEscape() {
  uint32 c = currentContext;
  uint32 scale = maskedEscapeScale();
  uint32 n = ctxNumStats(c);
  uint32 unmasked[256];
  uint32 d = 0, hi = 0;
  uint32 p = ctxStats(c);
  for (uint32 i = 0; i < n; i++, p += kStateSize) {
    if (isMasked(stSymbol(p))) continue;
    hi += stFreq(p);
    unmasked[d++] = p;
  }
  // The unmasked states found must match the count escapeToSuffix assumed; otherwise the masks and
  // the context disagree.
  if (int(d) != int(n) - maskedCount) return false;
  // maskedEscapeScale already took its share out of the SEE context, so it is called once per
  // step.
  sub.scale = scale + hi;
  if (range / sub.scale == 0) return false;
  uint32 count = currentCount();
  if (count >= sub.scale) return false;
  if (count < hi) {
    uint32 sum = 0;
    uint32 k = 0;
    for (;; k++) {
      sum += stFreq(unmasked[k]);
      if (sum > count) break;
    }
    sub.lowCount = sum - stFreq(unmasked[k]);
    sub.highCount = sum;
    maskedHit(unmasked[k]);
  } else {
    sub.lowCount = hi;
    sub.highCount = sub.scale;
    maskedEscape(sub.scale);
  }
  return true;
}

// Codes in the current context, then while an escape leaves foundState 0 moves to shorter contexts
// with the symbols seen so far masked; every failure drops the context through fail().
int PpmModel::nextSymbol() {
  uint32 c = currentContext;
  if (!validContext(c)) return fail();
  if (ctxNumStats(c) != 1) {
    if (!validStats(c) || !decodeInContext()) return fail();
  } else {
    if (foundState == 0 || !validContext(ctxSuffix(c))) return fail();
    decodeBinary();
  }
  decode();
  while (foundState == 0) {
    normalize();
    if (!escapeToSuffix() || !decodeAfterEscape()) return fail();
    decode();
  }
  int symbol = stSymbol(foundState);
  finishSymbol();
  normalize();
  return symbol;
}

}  // namespace ppm
