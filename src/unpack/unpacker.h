// Unpacker: decodes the packed data of method 2.9 entries (unpack versions
// 29 and 36) back into their bytes.
//
// The packed stream is a sequence of blocks. An LZ block codes literals and
// back-references into a 4 MiB sliding window with five Huffman tables; a
// PPMd block codes bytes with a context model. Filter records, in either
// kind of block, name a stretch of output to transform before it is written.
// In a solid archive the entries form one stream: window, tables, recent
// distances, filters and the PPMd model carry over to the next entry.
//
// Packed bytes come from UnpackIO::readPacked (the data pipeline) into the
// BitInput buffer; output leaves from the window through writeUnpacked in
// stretches of up to the window size. The decoder reports nothing: on a
// damaged stream it stops, and the caller notices from the output's size and
// CRC. No read or write leaves the buffers, whatever the stream says.
//
// PPMd blocks are in unpacker_ppm.cpp (the model in ppm_model.h): the
// block header goes to startPpmBlock, and the loop hands PPMd blocks to
// decodePpmBlock. Filter records and the write-out of filtered blocks are in
// unpacker_filters.cpp, the filter machine in filter_vm.h.
//
// One Unpacker serves a whole extraction run: init once, then per entry
// setUnpackedSize and unpack.
//
// Filter programs may loop: each run stops at the machine's step limit, but
// a stream could repeat short records that each run nearly that long. So an
// entry's programs share a budget of steps that grows with the bytes the
// entry has decoded and read (kFilterStepsPerByte each, plus a fixed
// kFilterStepAllowance); a run that would exceed it ends the entry as
// damaged, its output short.
#pragma once

#include "platform/defs.h"
#include "unpack/bit_input.h"
#include "unpack/decode_table.h"
#include "unpack/filter_lists.h"
#include "unpack/lz_constants.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_io.h"

// The decoder's plain state. It has no initialisers of its own: the
// Unpacker value-initialises it, which clears it in one pass (much less code
// than a store per field); fields that start other than zero are set in the
// Unpacker's constructor.
struct UnpackerState {
  enum BlockType { LzBlock, PpmBlock };

  int32_t ppmEscape;
  bool tablesValid;
  uint32 recentDistances[4];
  uint32 lastMatchDistance;
  uint32 lastMatchLength;
  uint32 writePos;
  uint32 flushedPos;
  int32_t inputEnd;
  int32_t inputBorder;
  BlockType blockType;
  byte* window;  // owned (zeroedAlloc): kWindowSize + kWindowSpare bytes
  int64 unpackedSize;
  int64 writtenSize;
  uint32 lastLowBits;
  int32_t lowBitsRepeat;
  // What the step budget is measured by: the entry's bytes decoded into the
  // window (counted up to countedPos) and packed bytes read; the steps its
  // filters took; whether they ran out.
  int64 decodedSize;
  uint32 countedPos;
  int64 packedRead;
  uint64 entrySteps;
  bool filterBudgetSpent;
  // The filter index records use when they name none.
  int32_t lastFilterIndex;
};

class Unpacker : private UnpackerState {
 public:
  explicit Unpacker(UnpackIO& dataIO);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Allocates the window and forgets any previous stream. A failed
  // allocation is the run's memory error (it does not return).
  void init();
  // Output bytes of the next entry; nothing beyond this is ever written.
  void setUnpackedSize(int64 size) { unpackedSize = size; }
  // Decodes one entry. Versions other than 29 and 36 are not this decoder's
  // and return at once without reading or writing anything.
  void unpack(int version, bool solid);

  // PPMd control codes 4 and 5 copy their length byte plus these.
  static constexpr uint32 kPpmMatchBias = 32;
  static constexpr uint32 kPpmRunBias = 4;
  static constexpr uint32 kMaxPpmMatch = 0xFF + kPpmMatchBias;
  // The longest single write of one loop pass: an LZ match or a PPMd match.
  static constexpr uint32 kMaxPassWrite = lz::kMaxLzMatch > kMaxPpmMatch ? lz::kMaxLzMatch : kMaxPpmMatch;
  static_assert(kMaxPassWrite == 287);

  // While fewer than this many window positions are free before the first
  // unwritten byte, the window is written out before the next symbol. One
  // more than a pass can write, so the write position can never catch up
  // with unwritten output (nor land on it, which would read as all free).
  static constexpr uint32 kFlushMargin = kMaxPassWrite + 1;

  // Refill margins, in bytes of valid input left past bytePos: the symbol
  // loops check before each pass (one LZ symbol; a PPMd pass reads through
  // nextByte, which checks for itself), readBlockHeader before the header
  // up to the first table length, the table-length loop before each entry.
  static constexpr int32_t kPassMargin = BitInput::kRefillMargin;
  static constexpr int32_t kBlockHeaderMargin = 25;
  static constexpr int32_t kLengthEntryMargin = 5;
  static_assert(kPassMargin >= BitInput::bytesHolding(lz::kMaxLzSymbolBits));
  static_assert(kBlockHeaderMargin >= BitInput::bytesHolding(lz::kMaxLengthsCodeBits));
  static_assert(kLengthEntryMargin >= BitInput::bytesHolding(lz::kMaxLengthEntryBits));

  // The filter step budget: a per-byte program of a few dozen commands fits
  // with room to spare (standard filters run natively and take one step).
  static constexpr uint64 kFilterStepsPerByte = 64;
  static constexpr uint64 kFilterStepAllowance = 1 << 16;

  // Filter machine steps taken by this decoder so far, every entry counted.
  uint64 filterSteps() const { return vm.stepsTaken(); }

 private:
  // How a decoding loop ended.
  enum LoopEnd {
    LeaveLoop,     // the entry ends (or the stream is damaged): final flush
    StopNow,       // the output is already past unpackedSize: no final flush
    BlockChanged,  // a header switched to the other kind of block
  };

  void resetState(bool solid);
  bool refillInput();
  // The steps that open every pass of the decoding loop, whatever the block
  // kind: wrap writePos, refill the input near its end, write the window
  // out when it is nearly full. False when the loop must end, with `end`
  // saying how.
  bool startPass(LoopEnd& end);
  bool readBlockHeader();
  bool readEndOfBlock();
  LoopEnd decodeLzBlock();
  void copyMatch(uint32 length, uint32 distance);
  // A match at a new distance: it becomes the newest recent distance and
  // the oldest one drops out.
  void pushRecentDistance(uint32 distance) {
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
  }
  void flushWindow();
  void writeWindowRange(uint32 start, uint32 end);
  void emitOutput(const byte* data, uint32 size);

  // Seams for the parts decoded elsewhere (see the top of this file).
  // Reads a PPMd block header (the byte at the read position is its flags).
  bool startPpmBlock();
  // Decodes PPMd symbols until the block or the entry ends; every pass
  // starts with startPass and copies matches with copyMatch.
  LoopEnd decodePpmBlock();
  // The next byte of the PPMd model in the current block, or -1 on a
  // damaged stream (filter records in PPMd blocks are read through this).
  int decodePpmSymbol();
  // The range decoder's refill, ignoring the result as the format does.
  static void refillForPpm(void* self);
  // Reads the filter record that follows main symbol 257.
  bool readFilterRecord();
  // The same record after control code 3 in a PPMd block, each 8-bit unit
  // one PPMd symbol.
  bool readFilterRecordPpm();
  // Registers a filter from a record's body; false for a damaged record.
  bool addFilter(uint32 firstByte, const byte* record, uint32 size);
  // Runs a pending filter over the block loaded at address 0 of the memory.
  // False when the entry's step budget ran out (the entry is damaged).
  bool runFilter(vm::FilterProgram& program);
  // Forgets every filter code and pending run (non-solid start).
  void resetFilters();
  // The first part of flushWindow: writes out the pending filtered blocks
  // that start between `border` (flushedPos) and writePos, moving `border`
  // past them. False when a block is not complete yet: flushWindow then
  // ends there, flushedPos having been set to where writing stopped.
  bool writeFilteredBlocks(uint32& border);

  BitInput bitInput;
  UnpackIO& dataIO;
  ppm::PpmModel ppm;
  DecodeTable mainTable, distTable, lowDistTable, repLenTable, lengthsTable;
  byte previousLengths[lz::kTableLengths] = {};

  // Filter state: the machine, the codes by index, the pending runs (slots
  // may be empty), the last block length per index (the index records use
  // when they name none is lastFilterIndex).
  vm::FilterVM vm;
  OwnedList<FilterCode> filterCodes;
  OwnedList<PendingFilter> pendingFilters;
  Array<uint32> lastBlockLengths;
  // Reads record bodies.
  BitInput recordReader;
};
