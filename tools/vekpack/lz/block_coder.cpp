// Block coding (see block_coder.h).
#include "vekpack/lz/block_coder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vekpack/lz/huffman_builder.h"

namespace vekpack::lz {

namespace {

// A match is long-distance when its distance slot lies above the last direct slot; only these send
// their low four distance bits through the low-distance table, so only these take part in the
// low-bits plan.
bool isLongDistance(const Token& t) { return t.kind == TokenKind::Match && distSlot(t.distance) > kLastDirectDistSlot; }

struct TableSpan {
  int offset;
  int size;
};
// Each table's offset and size within the 404 lengths, in header order; buildTableLengths and
// writeTokens both walk these spans, so the two stay in step.
constexpr TableSpan kTables[4] = {
    {0, kMainSymbols},
    {kDistOffset, kDistSymbols},
    {kLowDistOffset, kLowDistSymbols},
    {kRepLenOffset, kRepLenSymbols},
};

}  // namespace

void planLowBits(Token* tokens, size_t count) {
  // Indices of the long-distance matches, and for each the number of
  // consecutive long-distance matches from it on that share its low bits.
  std::vector<uint32> longOnes;
  for (size_t i = 0; i < count; i++) {
    if (isLongDistance(tokens[i])) longOnes.push_back(static_cast<uint32>(i));
  }
  // Filled from the end, run[j] counts the long matches from j on that share its low bits; low
  // bits 5, 5, 7 give runs 2, 1, 1.
  std::vector<uint32> run(longOnes.size());
  for (size_t j = longOnes.size(); j-- > 0;) {
    uint32 low = (tokens[longOnes[j]].distance - 1) & 15;
    bool same = j + 1 < longOnes.size() && ((tokens[longOnes[j + 1]].distance - 1) & 15) == low;
    run[j] = same ? run[j + 1] + 1 : 1;
  }
  // Starting at -1 makes the first long match of every batch send its low bits, so a repeat never
  // leans on bits from an earlier batch.
  int lastLow = -1;  // not yet sent in this batch
  for (size_t j = 0; j < longOnes.size();) {
    Token& t = tokens[longOnes[j]];
    int low = (t.distance - 1) & 15;
    // A repeat is taken only when the low bits equal the last ones sent and the run covers this
    // match plus all kLowBitsRepeatCount that follow, so the indices j + k stay inside longOnes.
    if (low == lastLow && run[j] >= 1 + kLowBitsRepeatCount) {
      t.aux = LowBitsRepeatNow;
      for (int k = 1; k <= kLowBitsRepeatCount; k++) tokens[longOnes[j + k]].aux = LowBitsImplied;
      j += 1 + kLowBitsRepeatCount;
    } else {
      t.aux = LowBitsCoded;
      lastLow = low;
      j++;
    }
  }
}

// Counts exactly the symbols writeTokens puts, in the same cases, so the tables built from these
// counts give every written symbol a code.
void countSymbols(const Token* tokens, size_t count, uint32* freqs) {
  for (size_t i = 0; i < count; i++) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Literal:
        freqs[t.length]++;
        break;
      case TokenKind::RepeatLast:
        freqs[kRepeatLastMatch]++;
        break;
      case TokenKind::Filter:
        freqs[kFilterRecord]++;
        break;
      // Raw bytes go out as eight plain bits and use no table.
      case TokenKind::RawByte:
        break;
      case TokenKind::RepMatch:
        freqs[kFirstRecentMatch + t.aux]++;
        freqs[kRepLenOffset + lengthSlot(t.length - 2)]++;
        break;
      case TokenKind::ShortMatch:
        freqs[kFirstShortMatch + shortDistSlot(t.distance)]++;
        break;
      case TokenKind::Match: {
        // The length symbol codes the length minus the shortest match allowed at this distance, so
        // one length slot means different lengths at different distances.
        freqs[kFirstLongMatch + lengthSlot(t.length - minMatchLength(t.distance))]++;
        uint32 slot = distSlot(t.distance);
        freqs[kDistOffset + slot]++;
        // Matches implied by a repeat add nothing to the low-distance table.
        if (slot > kLastDirectDistSlot) {
          if (t.aux == LowBitsCoded) freqs[kLowDistOffset + ((t.distance - 1) & 15)]++;
          else if (t.aux == LowBitsRepeatNow) freqs[kLowDistOffset + kLowBitsRepeat]++;
        }
        break;
      }
    }
  }
}

void buildTableLengths(const uint32* freqs, byte* lengths) {
  uint32 adjusted[kMainSymbols];
  std::memcpy(adjusted, freqs, sizeof(adjusted));
  // Counted on a copy, so the caller's freqs stay as counted; only the main table gets this floor.
  if (adjusted[kEndOfBlock] == 0) adjusted[kEndOfBlock] = 1;
  buildCodeLengths(adjusted, kMainSymbols, kMaxCodeLength, lengths);
  for (int t = 1; t < 4; t++) {
    buildCodeLengths(freqs + kTables[t].offset, kTables[t].size, kMaxCodeLength, lengths + kTables[t].offset);
  }
}

// Covers all 404 lengths at once, since freqs and lengths share the header's layout.
uint64 symbolBits(const uint32* freqs, const byte* lengths) { return codedBits(freqs, lengths, kTableLengths); }

TableHeader::TableHeader(const byte* symbolLengths, const byte* previousLengths)
    : lengths(symbolLengths), previous(previousLengths) {
  // The length-list code and the list depend on each other: start from equal
  // costs, then re-plan with the code the last plan implies, and keep the
  // cheapest result for either base.
  totalBits = UINT64_MAX;
  Item trial[kTableLengths];
  for (int keep = 0; keep < 2; keep++) {
    uint32 costs[kLengthsSymbols];
    // Equal costs of 5 bits for every length-list code make the first round a plain count of
    // items.
    for (int c = 0; c < kLengthsSymbols; c++) costs[c] = 5;
    for (int round = 0; round < 3; round++) {
      int n = 0;
      uint64 listBits = plan(keep != 0, costs, trial, &n);
      // A failed plan leaves this base with no result; the other base still runs.
      if (listBits == UINT64_MAX) break;
      uint32 freqs[kLengthsSymbols] = {};
      for (int i = 0; i < n; i++) freqs[trial[i].code]++;
      byte codeLens[kLengthsSymbols];
      buildCodeLengths(freqs, kLengthsSymbols, kMaxCodeLength, codeLens);
      // Bits of the 20 code lengths: 4 each, 15 escaped, zero runs of 3+ in 8.
      uint64 bits = 2;
      // Mirrors write(): a zero run of three or more costs 8 bits (15, then the count minus 2, at
      // most 17 zeros), and a length of 15 costs 8 bits because 15 alone marks a zero run.
      for (int i = 0; i < kLengthsSymbols;) {
        if (codeLens[i] == 0) {
          int r = 0;
          while (i + r < kLengthsSymbols && codeLens[i + r] == 0) r++;
          if (r >= 3) {
            i += std::min(r, 17);
            bits += 8;
            continue;
          }
        }
        bits += codeLens[i] == 15 ? 8 : 4;
        i++;
      }
      for (int i = 0; i < n; i++) {
        const Item& it = trial[i];
        bits += codeLens[it.code];
        // Codes 16 and 18 carry 3 extra bits (runs of 3 to 10), 17 and 19 carry 7 (runs of 11 to
        // 138).
        if (it.code == 16 || it.code == 18) bits += 3;
        if (it.code == 17 || it.code == 19) bits += 7;
      }
      if (bits < totalBits) {
        totalBits = bits;
        keepPrevious = keep != 0;
        std::memcpy(codeLengths, codeLens, sizeof(codeLengths));
        std::memcpy(items, trial, n * sizeof(Item));
        itemCount = n;
      }
      // The next round prices each code at the length this round gave it; unused codes cost 1000
      // so a plan that needs them rarely wins.
      for (int c = 0; c < kLengthsSymbols; c++) {
        costs[c] = codeLens[c] ? codeLens[c] : 1000;
      }
    }
  }
}

uint64 TableHeader::plan(bool keep, const uint32* codeCosts, Item* out, int* outCount) const {
  // Cheapest way to send lengths[i..404), by dynamic programming from the end.
  constexpr uint64 kNone = UINT64_MAX / 4;
  uint64 cost[kTableLengths + 1];
  Item choice[kTableLengths];
  byte step[kTableLengths];
  int zeroRun[kTableLengths + 1];
  int sameRun[kTableLengths + 1];  // run of values equal to lengths[i − 1] from i
  zeroRun[kTableLengths] = sameRun[kTableLengths] = 0;
  for (int i = kTableLengths - 1; i >= 0; i--) {
    zeroRun[i] = lengths[i] == 0 ? zeroRun[i + 1] + 1 : 0;
    // Equal to the one before i, and so on for as long as the values stay equal.
    sameRun[i] = i > 0 && lengths[i] == lengths[i - 1] ? 1 + sameRun[i + 1] : 0;
  }
  cost[kTableLengths] = 0;
  for (int i = kTableLengths - 1; i >= 0; i--) {
    byte base = keep ? previous[i] : 0;
    // In difference mode a length is sent modulo 16 against the previous table's; length 3 over
    // previous 5 gives code 14.
    byte code = (lengths[i] - base) & 15;
    cost[i] = codeCosts[code] + cost[i + 1];
    choice[i] = {code, 0};
    step[i] = 1;
    // Zero runs use 18 and 19, runs equal to the previous length use 16 and 17; every run length
    // from 3 up to the shorter of the run and 138 is tried against the single-length cost.
    for (int runKind = 0; runKind < 2; runKind++) {
      int r = runKind == 0 ? zeroRun[i] : sameRun[i];
      int shortCode = runKind == 0 ? 18 : 16;
      for (int n = 3; n <= std::min(r, 138); n++) {
        uint64 c = n <= 10 ? codeCosts[shortCode] + 3 : codeCosts[shortCode + 1] + 7;
        c += cost[i + n];
        if (c < cost[i]) {
          cost[i] = c;
          choice[i] = n <= 10 ? Item{byte(shortCode), byte(n - 3)} : Item{byte(shortCode + 1), byte(n - 11)};
          step[i] = static_cast<byte>(n);
        }
      }
    }
    // Clamping keeps the sums of later positions from overflowing.
    if (cost[i] > kNone) cost[i] = kNone;
  }
  if (cost[0] >= kNone) return UINT64_MAX;
  int n = 0;
  // The cheapest path is read forward, each choice skipping the positions its run covers.
  for (int i = 0; i < kTableLengths; i += step[i]) out[n++] = choice[i];
  *outCount = n;
  return cost[0];
}

void TableHeader::write(BitWriter& out) const {
  out.alignToByte();
  out.write(0, 1);  // an LZ block
  // The base flag, then the 20 code lengths in 4 bits each, as the constructor counted them.
  out.write(keepPrevious ? 1 : 0, 1);
  for (int i = 0; i < kLengthsSymbols;) {
    if (codeLengths[i] == 0) {
      int r = 0;
      while (i + r < kLengthsSymbols && codeLengths[i + r] == 0) r++;
      if (r >= 3) {
        int n = std::min(r, 17);
        // After the 15 marker, the field holds the run minus 2, from 1 to 15, so a following 0
        // tells a true length of 15 apart.
        out.write(15, 4);
        out.write(n - 2, 4);
        i += n;
        continue;
      }
    }
    out.write(codeLengths[i], 4);
    if (codeLengths[i] == 15) out.write(0, 4);
    i++;
  }
  uint16 codes[kLengthsSymbols];
  buildCanonicalCodes(codeLengths, kLengthsSymbols, codes);
  for (int i = 0; i < itemCount; i++) {
    const Item& it = items[i];
    out.write(codes[it.code], codeLengths[it.code]);
    if (it.code == 16 || it.code == 18) out.write(it.extra, 3);
    if (it.code == 17 || it.code == 19) out.write(it.extra, 7);
  }
}

void writeMainSymbol(BitWriter& out, int symbol, const byte* lengths) {
  uint16 codes[kMainSymbols];
  buildCanonicalCodes(lengths, kMainSymbols, codes);
  out.write(codes[symbol], lengths[symbol]);
}

void writeTokens(BitWriter& out, const Token* tokens, size_t count, const byte* lengths) {
  uint16 codes[kTableLengths];
  // Each table gets its own canonical codes from its own lengths, stored at the table's offset so
  // put() indexes by header position.
  for (const TableSpan& t : kTables) buildCanonicalCodes(lengths + t.offset, t.size, codes + t.offset);
  auto put = [&](int symbol) { out.write(codes[symbol], lengths[symbol]); };
  for (size_t i = 0; i < count; i++) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Literal:
        put(t.length);
        break;
      case TokenKind::RepeatLast:
        put(kRepeatLastMatch);
        break;
      case TokenKind::Filter:
        put(kFilterRecord);
        break;
      case TokenKind::RawByte:
        out.write(t.length, 8);
        break;
      case TokenKind::RepMatch: {
        put(kFirstRecentMatch + t.aux);
        uint32 v = t.length - 2;
        uint32 slot = lengthSlot(v);
        put(kRepLenOffset + slot);
        out.write(v - kLengthBase[slot], kLengthExtraBits[slot]);
        break;
      }
      case TokenKind::ShortMatch: {
        uint32 slot = shortDistSlot(t.distance);
        put(kFirstShortMatch + slot);
        out.write(t.distance - 1 - kShortDistBase[slot], kShortDistExtraBits[slot]);
        break;
      }
      case TokenKind::Match: {
        uint32 v = t.length - minMatchLength(t.distance);
        uint32 lslot = lengthSlot(v);
        put(kFirstLongMatch + lslot);
        out.write(v - kLengthBase[lslot], kLengthExtraBits[lslot]);
        uint32 dslot = distSlot(t.distance);
        put(kDistOffset + dslot);
        // Above the direct slots, rest is split: its top bits go out plain and its low four go
        // through the low-distance table, a repeat symbol, or nothing when implied; rest 0x35 with
        // 8 extra bits writes 3 in 4 bits, then low symbol 5.
        uint32 rest = t.distance - 1 - kDistSlots.base[dslot];
        uint32 bits = kDistSlots.extraBits[dslot];
        if (dslot > kLastDirectDistSlot) {
          out.write(rest >> 4, bits - 4);
          if (t.aux == LowBitsCoded) put(kLowDistOffset + (rest & 15));
          else if (t.aux == LowBitsRepeatNow) put(kLowDistOffset + kLowBitsRepeat);
        } else {
          out.write(rest, bits);
        }
        break;
      }
    }
  }
}

}  // namespace vekpack::lz
