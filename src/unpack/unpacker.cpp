// The LZ decoder of method 2.9 and the entry loop around it.
//
// Why it is fast: the symbol loop keeps its read position (one bit count),
// write position and the two borders it checks in local variables, so that
// the byte stores into the window do not force them back to memory; Huffman
// codes of up to DecodeTable::kQuickBits bits take one table load; matches
// that do not wrap the window are copied eight bytes at a time; and output
// leaves the window only when it is nearly full, in one or two large writes.
#include "unpack/unpacker.h"

#include <cstring>

#include "platform/memory.h"
#include "unpack/unpack_version.h"

using namespace lz;

namespace {

// The match copy reads and restores this many bytes behind a match.
constexpr uint32 kCopyOverrun = 16;
// Readable bytes past the window end, for the overrun of a match that ends
// at the window end.
constexpr uint32 kWindowSpare = 64;
static_assert(kWindowSpare >= kCopyOverrun);

// Copies `length` bytes from `distance` bytes back, one byte after the
// other in increasing order, so that a distance shorter than the length
// repeats the last `distance` bytes. Returns the write position plus
// `length`, not masked: the caller masks it (and so notices the wrap).
inline uint32 copyInWindow(byte* window, uint32 writePos, uint32 length, uint32 distance) {
  uint32 from = (writePos - distance) & kWindowMask;
  // Straight pointers when neither the source nor the destination crosses
  // the window end. The source may lie in the window's previous round (at
  // its end: long distances early in each round).
  if (writePos + length <= kWindowSize && from + length <= kWindowSize) {
    byte* dst = window + writePos;
    const byte* src = window + from;
    // Eight bytes at a time when every chunk reads only bytes that are final
    // by then: the source ends eight or more bytes before the destination,
    // or lies ahead of it (in the window's previous round), where each chunk
    // reads bytes no earlier chunk wrote. The first two chunks go
    // unconditionally (most matches are short), so the copy may run up to
    // fifteen bytes past the match, into bytes that long matches can still
    // reach: they are put back after.
    if (from + 8 <= writePos || from > writePos) {
      byte tail[kCopyOverrun];
      memcpy(tail, dst + length, kCopyOverrun);
      memcpy(dst, src, 8);
      memcpy(dst + 8, src + 8, 8);
      for (uint32 i = 16; i < length; i += 8) memcpy(dst + i, src + i, 8);
      memcpy(dst + length, tail, kCopyOverrun);
    } else if (from + 1 == writePos) {
      memset(dst, dst[-1], length);
    } else {
      for (uint32 i = 0; i < length; i++) dst[i] = src[i];
    }
    return writePos + length;
  }
  for (uint32 i = 0, dst = writePos, source = from; i < length; i++) {
    window[dst] = window[source];
    dst = (dst + 1) & kWindowMask;
    source = (source + 1) & kWindowMask;
  }
  return writePos + length;
}

// kDistSlots, built once at start-up: the decoder reads it for every match,
// and the module does not carry it as 300 bytes of constant data.
DistSlots gDistSlots;
struct DistSlotsSetup {
  DistSlotsSetup() { fillDistSlots(gDistSlots); }
} distSlotsSetup;

}  // namespace

// The state and the model are value-initialised: each is cleared as a whole
// first, which takes the place of field-by-field initialisers (less code,
// same result).
Unpacker::Unpacker(UnpackIO& io) : UnpackerState(), dataIO(io), ppm() { ppmEscape = 2; }

Unpacker::~Unpacker() { zeroedFree(window, kWindowSize + kWindowSpare); }

void Unpacker::init() {
  // A match that reaches before the first byte of a stream reads zeros
  // rather than whatever the heap held. The window comes from fresh zeroed
  // pages instead of being cleared: clearing 4 MiB cost more than a short
  // install takes, and pages the stream never reaches stay untouched.
  if (window == nullptr) window = static_cast<byte*>(zeroedAlloc(kWindowSize + kWindowSpare));
  resetState(false);
}

void Unpacker::resetState(bool solid) {
  if (!solid) {
    tablesValid = false;
    memset(recentDistances, 0, sizeof recentDistances);
    lastMatchDistance = 0;
    lastMatchLength = 0;
    memset(previousLengths, 0, sizeof previousLengths);
    writePos = 0;
    flushedPos = 0;
    ppmEscape = 2;
    resetFilters();
  }
  bitInput.reset();
  writtenSize = 0;
  inputEnd = 0;
  inputBorder = 0;
  decodedSize = 0;
  countedPos = writePos & kWindowMask;
  packedRead = 0;
  entrySteps = 0;
  filterBudgetSpent = false;
}

bool Unpacker::refillInput() {
  int32_t unread = inputEnd - bitInput.bytePos;
  if (unread < 0) return false;  // decoding ran past the packed data
  if (bitInput.bytePos > BitInput::kMaxInput / 2) {
    memmove(bitInput.buffer, bitInput.buffer + bitInput.bytePos, size_t(unread));
    bitInput.bytePos = 0;
    inputEnd = unread;
  } else {
    unread = inputEnd;
  }
  int count = (BitInput::kMaxInput - unread) & ~15;
  int got = dataIO.readPacked(bitInput.buffer + unread, count);
  if (got > count) got = count;  // never trust a count beyond the request
  if (got > 0) {
    inputEnd += got;
    packedRead += got;
  }
  inputBorder = inputEnd - kPassMargin;
  return got != -1;
}

void Unpacker::unpack(int version, bool solid) {
  if (!isLzVersion(version)) return;
  if (window == nullptr) init();
  resetState(solid);
  if (!refillInput()) return;
  if ((!solid || !tablesValid) && !readBlockHeader()) return;
  for (;;) {
    LoopEnd end = blockType == PpmBlock ? decodePpmBlock() : decodeLzBlock();
    if (end == StopNow) return;
    if (end == LeaveLoop) break;
  }
  flushWindow();
}

bool Unpacker::startPass(LoopEnd& end) {
  writePos &= kWindowMask;
  if (bitInput.bytePos > inputBorder && !refillInput()) {
    end = LeaveLoop;
    return false;
  }
  if (((flushedPos - writePos) & kWindowMask) < kFlushMargin && flushedPos != writePos) {
    flushWindow();
    if (writtenSize > unpackedSize || filterBudgetSpent) {
      end = StopNow;
      return false;
    }
  }
  return true;
}

Unpacker::LoopEnd Unpacker::decodeLzBlock() {
  const byte* in = bitInput.buffer;
  byte* win = window;
  uint32 cursor;        // read position in bits from the start of the buffer
  uint32 wp;            // writePos; may pass the window end by one match until the next pass masks it
  int32_t border;       // inputBorder
  uint32 flushed;       // flushedPos
  int32_t cursorLimit;  // the pass-start checks are due once cursor reaches this...
  int32_t writeLimit;   // ...or wp passes this
  auto load = [&] {
    cursor = uint32(bitInput.bytePos) * 8 + uint32(bitInput.bitPos);
    wp = writePos;
    border = inputBorder;
    flushed = flushedPos;
    // A refill is due once bytePos > border. The window must be written out
    // once fewer than kFlushMargin positions are free (all are free when
    // flushed == wp); each byte written takes one. Masking is due at the
    // window end.
    cursorLimit = (border + 1) * 8;
    uint32 free = flushed == wp ? kWindowSize : (flushed - wp) & kWindowMask;
    writeLimit = int32_t(wp + free) - int32_t(kFlushMargin);
    if (writeLimit > int32_t(kWindowMask)) writeLimit = int32_t(kWindowMask);
  };
  auto save = [&] {
    bitInput.bytePos = int32_t(cursor >> 3);
    bitInput.bitPos = int32_t(cursor & 7);
    writePos = wp;
  };
  load();

  for (;;) {
    if (int32_t(cursor) >= cursorLimit || int32_t(wp) > writeLimit) {
      save();
      LoopEnd end;
      if (!startPass(end)) return end;
      load();
    }

    uint32 decoded = mainTable.decode(BitInput::peek16(in, cursor));
    cursor += DecodeTable::lengthOf(decoded);
    uint32 symbol = DecodeTable::symbolOf(decoded);

    if (symbol < 256) {
      win[wp++] = byte(symbol);
      continue;
    }

    if (symbol >= kFirstLongMatch) {
      uint32 slot = symbol - kFirstLongMatch;
      uint32 length = kLengthBase[slot] + kMinLongLength;
      uint32 extra = kLengthExtraBits[slot];
      length += BitInput::peek16(in, cursor) >> (16 - extra);
      cursor += extra;

      uint32 slotCode = distTable.decode(BitInput::peek16(in, cursor));
      cursor += DecodeTable::lengthOf(slotCode);
      uint32 distSlot = DecodeTable::symbolOf(slotCode);
      uint32 distance = gDistSlots.base[distSlot] + 1;
      extra = gDistSlots.extraBits[distSlot];
      if (distSlot > kLastDirectDistSlot) {
        // Four or more extra bits: the high ones are plain, the low four
        // come from lowDistTable or repeat the last ones decoded there.
        if (extra > 4) {
          distance += (BitInput::peek16(in, cursor) >> (20 - extra)) << 4;
          cursor += extra - 4;
        }
        if (lowBitsRepeat > 0) {
          lowBitsRepeat--;
          distance += lastLowBits;
        } else {
          uint32 lowCode = lowDistTable.decode(BitInput::peek16(in, cursor));
          cursor += DecodeTable::lengthOf(lowCode);
          uint32 lowBits = DecodeTable::symbolOf(lowCode);
          if (lowBits == kLowBitsRepeat) {
            lowBitsRepeat = kLowBitsRepeatCount;
            distance += lastLowBits;
          } else {
            distance += lowBits;
            lastLowBits = lowBits;
          }
        }
      } else {
        distance += BitInput::peek16(in, cursor) >> (16 - extra);
        cursor += extra;
      }
      length += lengthBonus(distance);
      pushRecentDistance(distance);
      lastMatchDistance = distance;
      lastMatchLength = length;
      wp = copyInWindow(win, wp, length, distance);
      continue;
    }

    if (symbol == kEndOfBlock) {
      save();
      if (!readEndOfBlock()) return LeaveLoop;
      if (blockType != LzBlock) return BlockChanged;
      load();
      continue;
    }

    if (symbol == kFilterRecord) {
      save();
      if (!readFilterRecord()) return LeaveLoop;
      load();
      continue;
    }

    if (symbol == kRepeatLastMatch) {
      if (lastMatchLength != 0) wp = copyInWindow(win, wp, lastMatchLength, lastMatchDistance);
      continue;
    }

    if (symbol < kFirstShortMatch) {
      // A recent distance moves to the front; the ones before it move back.
      uint32 k = symbol - kFirstRecentMatch;
      uint32 distance = recentDistances[k];
      if (k >= 3) recentDistances[3] = recentDistances[2];
      if (k >= 2) recentDistances[2] = recentDistances[1];
      if (k >= 1) recentDistances[1] = recentDistances[0];
      recentDistances[0] = distance;
      uint32 lengthCode = repLenTable.decode(BitInput::peek16(in, cursor));
      cursor += DecodeTable::lengthOf(lengthCode);
      uint32 slot = DecodeTable::symbolOf(lengthCode);
      uint32 extra = kLengthExtraBits[slot];
      uint32 length = kLengthBase[slot] + kMinRepLength + (BitInput::peek16(in, cursor) >> (16 - extra));
      cursor += extra;
      lastMatchDistance = distance;
      lastMatchLength = length;
      wp = copyInWindow(win, wp, length, distance);
      continue;
    }

    // Short match: two bytes from a distance of up to 256.
    uint32 slot = symbol - kFirstShortMatch;
    uint32 extra = kShortDistExtraBits[slot];
    uint32 distance = kShortDistBase[slot] + 1u + (BitInput::peek16(in, cursor) >> (16 - extra));
    cursor += extra;
    pushRecentDistance(distance);
    lastMatchDistance = distance;
    lastMatchLength = kShortMatchLength;
    wp = copyInWindow(win, wp, kShortMatchLength, distance);
  }
}

void Unpacker::copyMatch(uint32 length, uint32 distance) {
  writePos = copyInWindow(window, writePos, length, distance) & kWindowMask;
}

bool Unpacker::readBlockHeader() {
  if (bitInput.bytePos > inputEnd - kBlockHeaderMargin && !refillInput()) return false;
  bitInput.alignToByte();
  uint32 bits = bitInput.peekBits16();
  if (bits & 0x8000) {
    blockType = PpmBlock;
    return startPpmBlock();
  }
  blockType = LzBlock;
  lastLowBits = 0;
  lowBitsRepeat = 0;
  if ((bits & 0x4000) == 0) memset(previousLengths, 0, sizeof previousLengths);
  bitInput.skipBits(2);

  // The code of the length list: 4 bits per length; 15 is followed by 4
  // more, 0 meaning the length 15 itself and z > 0 a run of z + 2 zeros.
  byte lengthsLengths[kLengthsSymbols];
  for (int i = 0; i < kLengthsSymbols;) {
    uint32 length = bitInput.getBits(4);
    if (length == 15) {
      uint32 zeros = bitInput.getBits(4);
      if (zeros == 0) {
        lengthsLengths[i++] = 15;
      } else {
        for (zeros += 2; zeros > 0 && i < kLengthsSymbols; zeros--) lengthsLengths[i++] = 0;
      }
    } else {
      lengthsLengths[i++] = byte(length);
    }
  }
  buildFromLengths(lengthsTable, lengthsLengths, kLengthsSymbols);

  // The lengths of the four tables: 0..15 adds to the previous table's
  // length, 16/17 repeat the preceding length, 18/19 give runs of zeros.
  byte lengths[kTableLengths];
  for (int i = 0; i < kTableLengths;) {
    if (bitInput.bytePos > inputEnd - kLengthEntryMargin && !refillInput()) return false;
    uint32 code = decodeSymbol(bitInput, lengthsTable);
    if (code < 16) {
      lengths[i] = byte((code + previousLengths[i]) & 15);
      i++;
      continue;
    }
    uint32 count = (code == 16 || code == 18) ? 3 + bitInput.getBits(3) : 11 + bitInput.getBits(7);
    byte value = 0;
    if (code < 18) {
      // A repeat as the first code has nothing to repeat; no encoder writes
      // one, so the header is damaged.
      if (i == 0) return false;
      value = lengths[i - 1];
    }
    for (; count > 0 && i < kTableLengths; count--) lengths[i++] = value;
  }
  tablesValid = true;
  if (bitInput.bytePos > inputEnd) return false;

  buildFromLengths(mainTable, lengths, kMainSymbols);
  buildFromLengths(distTable, lengths + kDistOffset, kDistSymbols);
  buildFromLengths(lowDistTable, lengths + kLowDistOffset, kLowDistSymbols);
  buildFromLengths(repLenTable, lengths + kRepLenOffset, kRepLenSymbols);
  memcpy(previousLengths, lengths, sizeof previousLengths);
  return true;
}

bool Unpacker::readEndOfBlock() {
  uint32 bits = bitInput.peekBits16();
  if (bits & 0x8000) {
    // Another block with new tables follows within this entry.
    bitInput.skipBits(1);
    tablesValid = false;
    return readBlockHeader();
  }
  // The entry ends. "00": the next entry of a solid stream goes on with
  // these tables; "01": it starts with a block header.
  bitInput.skipBits(2);
  tablesValid = (bits & 0x4000) == 0;
  return false;
}

void Unpacker::flushWindow() {
  // Between two flushes the write position moves less than a window ahead
  // of flushedPos, so it cannot lap countedPos unseen.
  decodedSize += (writePos - countedPos) & kWindowMask;
  countedPos = writePos & kWindowMask;
  uint32 border = flushedPos;
  if (!writeFilteredBlocks(border)) return;
  writeWindowRange(border, writePos);
  flushedPos = writePos;
}

void Unpacker::writeWindowRange(uint32 start, uint32 end) {
  if (end < start) {
    emitOutput(window + start, kWindowSize - start);
    emitOutput(window, end);
  } else {
    emitOutput(window + start, end - start);
  }
}

void Unpacker::emitOutput(const byte* data, uint32 size) {
  // Output past unpackedSize is never written, whatever the stream says.
  if (writtenSize >= unpackedSize) return;
  int64 left = unpackedSize - writtenSize;
  size_t count = int64(size) < left ? size_t(size) : size_t(left);
  if (count > 0) dataIO.writeUnpacked(data, count);
  writtenSize += size;
}
