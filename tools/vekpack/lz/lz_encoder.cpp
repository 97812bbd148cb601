// LzEncoder (see lz_encoder.h): feeds the match finder, parses the input in
// chunks, groups chunks into blocks and writes them.
//
// Block boundaries: each parsed chunk (32 to 128 KiB of input) is either added to
// the open block or, when coding the two with separate tables (header
// included) is cheaper than with one table over both, closes the open block
// and opens a new one. When a block is written, the tables already in force
// (from the previous block or the previous entry of the solid group) are
// reused instead of sending new ones if they code it more cheaply, header
// and the new-block code included.
//
// Entries end with the end code that keeps the tables, so a solid entry
// continues with them; one that needs new tables sends the new-block code
// first, which costs a few bits instead of a header per entry.
#include "vekpack/lz/lz_encoder.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "vekpack/lz/bit_writer.h"
#include "vekpack/lz/block_coder.h"
#include "vekpack/lz/lz_parser.h"
#include "vekpack/lz/lz_tokens.h"
#include "vekpack/lz/match_finder.h"
#include "vekpack/lz/x86_filter.h"

namespace vekpack {

namespace lz {

namespace {

struct LevelConfig {
  ParseMode mode;
  int optimalPasses;
  int depth;
  uint32 niceLength;
  int hashBits;
  bool binaryTree;
  // Input positions parsed in one go, which is also the granularity of block
  // boundaries: smaller chunks follow changing statistics more closely, at
  // the cost of more table decisions.
  uint32 chunkSize;
  // Blocks that look like x86 machine code go through the x86 filter.
  bool x86Filter;
  // Trees: a search that has found a match this long goes on for at most
  // goodDepth nodes (0: no such limit).
  uint32 goodLength;
  int goodDepth;
  // Optimal parsing: ParserConfig::everyLengthUpTo and onePassAbove.
  uint32 everyLengthUpTo;
  uint32 onePassAbove;
};

// Level 5 keeps its two passes and 128-node searches where they pay (machine
// code and mixed data) and spends less where the data repeats itself at
// length (text): on the text set it packs in about half the time for 0.7 %
// more bytes, on the libraries and the tree for about 0.1 % (docs/bench-lz.md).
constexpr LevelConfig kLevels[6] = {
    {ParseMode::Greedy, 1, 4, 24, 16, false, 128 << 10, false, 0, 0, 0, 0},       // unused (0 is storing)
    {ParseMode::Greedy, 1, 4, 24, 20, false, 128 << 10, false, 0, 0, 0, 0},       // 1
    {ParseMode::Lazy, 1, 12, 48, 20, false, 64 << 10, true, 0, 0, 0, 0},          // 2
    {ParseMode::Lazy, 1, 24, 128, 20, true, 32 << 10, true, 0, 0, 0, 0},          // 3
    {ParseMode::Optimal, 1, 32, 128, 20, true, 32 << 10, true, 0, 0, 0, 0},       // 4
    {ParseMode::Optimal, 2, 128, 260, 20, true, 16 << 10, true, 32, 16, 64, 24},  // 5
};

// Unparsed bytes kept back while more input may come, so every position is
// parsed with its longest possible match in view.
constexpr uint32 kLookahead = MatchFinder::kMaxLength + 1;
// A block never holds more tokens than this.
constexpr size_t kMaxBlockTokens = 1 << 20;
// Chunks smaller than this do not replace the price statistics on their own.
constexpr size_t kMinTokensForPrices = 2048;
// Input is filtered in blocks of this size (the last block of an entry may
// be shorter): below the decoder's limit for the x86 filter, and large
// enough that the records cost next to nothing.
constexpr uint32 kFilterBlockSize = 0x3B000;
static_assert(kFilterBlockSize < kX86FilterLimit);

ParserConfig parserConfig(const LevelConfig& c) {
  ParserConfig p;
  p.mode = c.mode;
  p.optimalPasses = c.optimalPasses;
  p.niceLength = c.niceLength;
  p.everyLengthUpTo = c.everyLengthUpTo;
  p.onePassAbove = c.onePassAbove;
  return p;
}

}  // namespace

class Encoder {
 public:
  explicit Encoder(int level)
      : config(kLevels[std::clamp(level, 1, 5)]), parser(finder, parserConfig(config)), writer(output) {
    finder.configure(config.depth, config.niceLength, config.hashBits, config.binaryTree);
    if (config.goodLength != 0) finder.setGoodMatch(config.goodLength, config.goodDepth);
  }

  void resetGroup() { groupOpen = false; }
  void setX86Filter(bool on) { x86Filter = on; }
  uint64 x86FilteredBytes() const { return filteredBytes; }

  void beginEntry(bool continueSolid) {
    if (!continueSolid || !groupOpen) {
      // What the decoder does for a non-solid entry: no history, no recent
      // distances, no tables, previous lengths all zero.
      finder.startGroup();
      state = MatchState();
      std::memset(tables, 0, sizeof(tables));
      haveTables = false;
      groupOpen = true;
      // The decoder forgets its filters at a non-solid entry too.
      filterCodeSent = false;
      lastFilterLength = 0;
      // Prices start from the group's own bytes, so that a group's stream
      // does not depend on what was packed before it.
      pricesSet = false;
    }
    entryOffset = 0;
    entryFilter = x86Filter;
  }

  void feed(const byte* data, size_t size) {
    if (!entryFilter) {
      append(data, size);
      return;
    }
    // Filter blocks never straddle an entry's end (the decoder writes the
    // whole entry out when it ends), so input waits here until a whole block
    // or the entry's end is known.
    while (size > 0) {
      size_t take = std::min<size_t>(size, kFilterBlockSize - unfiltered.size());
      unfiltered.insert(unfiltered.end(), data, data + take);
      data += take;
      size -= take;
      if (unfiltered.size() == kFilterBlockSize) filterBlock();
    }
  }

  void finishEntry() {
    if (!unfiltered.empty()) filterBlock();
    parseUpTo(finder.end());
    if (!pending.empty() || !haveTables) emitBlock();
    // End of the entry, tables kept for a solid successor.
    writeMainSymbol(writer, kEndOfBlock, tables);
    writer.write(0, 2);
    writer.alignToByte();
  }

  void takeOutput(std::vector<byte>& out) {
    out.insert(out.end(), output.begin(), output.end());
    output.clear();
  }

 private:
  // Passes the waiting input on, through the x86 filter when it looks like
  // machine code; the block's record is sent when parsing reaches it.
  void filterBlock() {
    uint32 size = uint32(unfiltered.size());
    if (looksLikeX86(unfiltered.data(), size) && x86Encode(unfiltered.data(), size, uint32(entryOffset))) {
      plannedFilters.push_back({finder.end(), size});
      filteredBytes += size;
    }
    append(unfiltered.data(), size);
    entryOffset += size;
    unfiltered.clear();
  }

  // Sends the records of filtered blocks that start before `limit` (the
  // parser's tokens may run up to a longest match past it), so that every
  // record comes before its block starts and records stay in block order.
  // A record names its block relative to `pos`, where the decoder will be
  // when it reads the record.
  void sendFilterRecords(uint32 pos, uint32 limit) {
    while (!plannedFilters.empty() && plannedFilters.front().start < limit + MatchFinder::kMaxLength + 1) {
      PlannedFilter f = plannedFilters.front();
      plannedFilters.pop_front();
      bool sendCode = !filterCodeSent;
      bool sendLength = sendCode || f.length != lastFilterLength;
      std::vector<byte> record = x86FilterRecord(f.start - pos, f.length, sendCode, sendLength);
      chunk.push_back({0, 0, TokenKind::Filter, 0});
      for (byte b : record) chunk.push_back({0, b, TokenKind::RawByte, 0});
      filterCodeSent = true;
      lastFilterLength = f.length;
    }
  }

  void append(const byte* data, size_t size) {
    while (size > 0) {
      size_t piece = std::min<size_t>(size, MatchFinder::kMaxAppend);
      finder.append(data, piece);
      data += piece;
      size -= piece;
      // Whole chunks only, so that how the input was cut into pieces never
      // changes the output.
      while (finder.end() - finder.position() >= config.chunkSize + kLookahead) {
        parseUpTo(finder.position() + config.chunkSize);
      }
    }
  }

  void parseUpTo(uint32 limit) {
    while (finder.position() < limit) {
      uint32 pos = finder.position();
      uint32 chunkEnd = limit - pos > config.chunkSize ? pos + config.chunkSize : limit;
      if (!pricesSet) {
        uint32 byteCounts[256] = {};
        for (const byte* p = finder.at(pos); p < finder.at(chunkEnd); p++) byteCounts[*p]++;
        prices.setDefaults(byteCounts);
        pricesSet = true;
      }
      chunk.clear();
      sendFilterRecords(pos, chunkEnd);
      parser.parse(chunkEnd, state, prices, chunk);
      addChunk();
    }
  }

  // Bits of a block with its own tables: symbols plus header.
  uint64 ownTableBits(const uint32* freqs) const {
    byte lengths[kTableLengths];
    buildTableLengths(freqs, lengths);
    return symbolBits(freqs, lengths) + TableHeader(lengths, tables).bits();
  }

  void addChunk() {
    uint32 freqs[kTableLengths] = {};
    countSymbols(chunk.data(), chunk.size(), freqs);
    if (!pending.empty()) {
      uint32 merged[kTableLengths];
      for (int i = 0; i < kTableLengths; i++) merged[i] = pendingFreqs[i] + freqs[i];
      // The new-block code and the alignment before a header: about 10 bits.
      uint64 split = ownTableBits(pendingFreqs) + ownTableBits(freqs) + 10;
      if (split < ownTableBits(merged)) emitBlock();
    }
    if (pending.empty()) std::memset(pendingFreqs, 0, sizeof(pendingFreqs));
    pending.insert(pending.end(), chunk.begin(), chunk.end());
    for (int i = 0; i < kTableLengths; i++) pendingFreqs[i] += freqs[i];
    // The next chunk will most likely share the open block's tables: price
    // it with their statistics.
    if (pending.size() >= kMinTokensForPrices) prices.setFromCounts(pendingFreqs);
    if (pending.size() >= kMaxBlockTokens) emitBlock();
  }

  // Writes the open block, with new tables or with those in force.
  void emitBlock() {
    planLowBits(pending.data(), pending.size());
    uint32 freqs[kTableLengths] = {};
    countSymbols(pending.data(), pending.size(), freqs);
    byte fresh[kTableLengths];
    buildTableLengths(freqs, fresh);
    TableHeader header(fresh, tables);
    bool reuse = false;
    if (haveTables) {
      uint64 oldBits = symbolBits(freqs, tables);
      uint64 newBits = symbolBits(freqs, fresh) + header.bits() + tables[kEndOfBlock] + 1 + 4;
      reuse = oldBits != UINT64_MAX && oldBits <= newBits;
    }
    if (!reuse) {
      if (haveTables) {
        writeMainSymbol(writer, kEndOfBlock, tables);
        writer.write(1, 1);  // a new block follows
      }
      header.write(writer);
      std::memcpy(tables, fresh, sizeof(tables));
      haveTables = true;
    }
    writeTokens(writer, pending.data(), pending.size(), tables);
    pending.clear();
  }

  LevelConfig config;
  MatchFinder finder;
  Parser parser;
  MatchState state;
  PriceModel prices;
  bool pricesSet = false;

  byte tables[kTableLengths] = {};  // lengths in force, as the decoder's previous lengths
  bool haveTables = false;          // the decoder holds tables it may continue with
  bool groupOpen = false;

  std::vector<Token> chunk;
  std::vector<Token> pending;  // the open block
  uint32 pendingFreqs[kTableLengths] = {};

  std::vector<byte> output;
  BitWriter writer;

  // x86 filter state.
  struct PlannedFilter {
    uint32 start;  // match finder position of the block
    uint32 length;
  };
  std::vector<byte> unfiltered;              // input not yet passed to the match finder
  uint64 entryOffset = 0;                    // entry offset of `unfiltered`
  std::deque<PlannedFilter> plannedFilters;  // filtered blocks whose records are not sent yet
  bool filterCodeSent = false;               // the decoder holds the filter's code as index 0
  uint32 lastFilterLength = 0;               // the decoder's last block length for index 0
  bool x86Filter = config.x86Filter;         // for the next entry
  bool entryFilter = false;                  // for this one
  uint64 filteredBytes = 0;
};

}  // namespace lz

LzEncoder::LzEncoder(int level)
    : encoderLevel(std::clamp(level, kFastestLevel, kBestLevel)), impl(std::make_unique<lz::Encoder>(encoderLevel)) {}
LzEncoder::~LzEncoder() = default;

std::vector<byte> LzEncoder::encodeEntry(const byte* data, size_t size, bool continueSolid) {
  std::vector<byte> out;
  beginEntry(continueSolid);
  feed(data, size);
  finishEntry();
  takeOutput(out);
  return out;
}

void LzEncoder::resetGroup() { impl->resetGroup(); }
void LzEncoder::setX86Filter(bool on) { impl->setX86Filter(on); }
uint64 LzEncoder::x86FilteredBytes() const { return impl->x86FilteredBytes(); }
void LzEncoder::beginEntry(bool continueSolid) { impl->beginEntry(continueSolid); }
void LzEncoder::feed(const byte* data, size_t size) { impl->feed(data, size); }
void LzEncoder::finishEntry() { impl->finishEntry(); }
void LzEncoder::takeOutput(std::vector<byte>& out) { impl->takeOutput(out); }

}  // namespace vekpack
