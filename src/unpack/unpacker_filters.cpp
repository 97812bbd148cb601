// Filter records of the Unpacker and the write-out of filtered blocks.
//
// A record names a block of the output by its position relative to the
// current write position and its length, and carries byte code for the
// filter machine (or refers to code sent earlier by index). The block stays
// in the window until flushWindow reaches it; then it is copied into the
// machine's memory, filtered, and the filter's output is written in its
// place. A block that is not complete when the window is flushed holds the
// flush back at its start until a later flush finds it complete.
//
// Records come from the stream, so every field is checked: a record that
// reads past its own bytes, names an unknown index, or declares code or data
// of impossible size fails, which ends the entry's decoding (the CRC check
// reports it). The lists are capped so that no stream can grow them without
// bound, and the programs' steps by the entry's budget (unpacker.h).
#include <cstring>

#include "platform/byte_order.h"
#include "unpack/unpacker.h"

using namespace lz;

namespace {

// More filter codes or pending runs than this fail the record: no encoder
// needs a fraction of it, and a hostile stream cannot exhaust memory.
constexpr size_t kMaxFilters = 8192;
// Record bodies longer than this are read, but only this much is kept.
constexpr uint32 kMaxRecordBody = BitInput::kMaxInput;
constexpr uint32 kMaxCodeSize = 0x10000;                // code sizes are below this
constexpr uint32 kMaxDataSize = 0x10000;                // record data sizes are below this
constexpr uint32 kMaxStaticData = vm::kGlobalAreaSize;  // static data a run copies

// Record first-byte flags.
constexpr uint32 kFlagIndex = 0x80;
constexpr uint32 kFlagStartPlus258 = 0x40;
constexpr uint32 kFlagLength = 0x20;
constexpr uint32 kFlagRegisters = 0x10;
constexpr uint32 kFlagData = 0x08;

}  // namespace

bool Unpacker::readFilterRecord() {
  uint32 firstByte = bitInput.getBits(8);
  uint32 length = (firstByte & 7) + 1;
  if (length == 7) length = bitInput.getBits(8) + 7;
  else if (length == 8) length = bitInput.getBits(16);
  byte* body = recordReader.buffer;
  for (uint32 i = 0; i < length; i++) {
    if (bitInput.bytePos >= inputEnd - 1 && !refillInput() && i + 1 < length) return false;
    uint32 b = bitInput.getBits(8);
    if (i < kMaxRecordBody) body[i] = byte(b);
  }
  return addFilter(firstByte, body, length < kMaxRecordBody ? length : kMaxRecordBody);
}

bool Unpacker::readFilterRecordPpm() {
  int firstByte = decodePpmSymbol();
  if (firstByte < 0) return false;
  uint32 length = (uint32(firstByte) & 7) + 1;
  if (length == 7) {
    int b = decodePpmSymbol();
    if (b < 0) return false;
    length = uint32(b) + 7;
  } else if (length == 8) {
    int high = decodePpmSymbol();
    if (high < 0) return false;
    int low = decodePpmSymbol();
    if (low < 0) return false;
    length = uint32(high) << 8 | uint32(low);
  }
  byte* body = recordReader.buffer;
  for (uint32 i = 0; i < length; i++) {
    int b = decodePpmSymbol();
    if (b < 0) return false;
    if (i < kMaxRecordBody) body[i] = byte(b);
  }
  return addFilter(uint32(firstByte), body, length < kMaxRecordBody ? length : kMaxRecordBody);
}

bool Unpacker::addFilter(uint32 firstByte, const byte* record, uint32 size) {
  if (size > kMaxRecordBody) size = kMaxRecordBody;
  BitInput& in = recordReader;
  if (record != in.buffer) memmove(in.buffer, record, size);
  // Whatever a field reads past the body is zero; reading there at all makes
  // the record fail below.
  memset(in.buffer + size, 0, BitInput::kSpareBytes);
  in.reset();
  const uint64 bodyBits = uint64(size) * 8;
  auto bitsRead = [&] { return uint64(in.bytePos) * 8 + uint64(in.bitPos); };
  auto fits = [&](uint64 bytes) { return bitsRead() + bytes * 8 <= bodyBits; };

  vm.ensureMemory();

  uint32 index = uint32(lastFilterIndex);
  if (firstByte & kFlagIndex) {
    uint32 n = vm::readVmNumber(in);
    if (n == 0) {
      resetFilters();
      index = 0;
    } else {
      index = n - 1;
    }
  }
  if (index > filterCodes.size() || index > lastBlockLengths.size()) return false;
  bool isNew = index == filterCodes.size();
  if (isNew && filterCodes.size() >= kMaxFilters) return false;
  lastFilterIndex = int32_t(index);
  if (isNew) {
    filterCodes.push(OwnedList<FilterCode>::create());
    lastBlockLengths.push(0);
  } else {
    filterCodes[index]->useCount++;
  }
  FilterCode& code = *filterCodes[index];

  // The pending list: occupied slots move down over empty ones, order kept;
  // the new run goes to the first slot after them.
  size_t occupied = 0;
  for (size_t i = 0; i < pendingFilters.size(); i++) {
    if (pendingFilters[i] == nullptr) continue;
    if (i != occupied) {
      pendingFilters[occupied] = pendingFilters[i];
      pendingFilters[i] = nullptr;
    }
    occupied++;
  }
  if (occupied >= kMaxFilters) return false;

  uint32 start = vm::readVmNumber(in);
  if (firstByte & kFlagStartPlus258) start += 258;
  uint32 blockStart = (start + writePos) & kWindowMask;
  uint32 blockLength = (firstByte & kFlagLength) ? vm::readVmNumber(in) : lastBlockLengths[index];
  bool nextLap = flushedPos != writePos && ((flushedPos - writePos) & kWindowMask) <= start;
  lastBlockLengths[index] = blockLength;

  uint32 initRegisters[7] = {0, 0, 0, vm::kGlobalAreaStart, blockLength, code.useCount, 0};
  if (firstByte & kFlagRegisters) {
    uint32 mask = in.getBits(7);
    for (int k = 0; k < 7; k++) {
      if (mask & (1u << k)) initRegisters[k] = vm::readVmNumber(in);
    }
  }
  if (bitsRead() > bodyBits) return false;

  if (isNew) {
    uint32 codeSize = vm::readVmNumber(in);
    if (codeSize == 0 || codeSize >= kMaxCodeSize || !fits(codeSize)) return false;
    Array<byte> bytes(codeSize);
    for (uint32 i = 0; i < codeSize; i++) bytes[i] = byte(in.getBits(8));
    vm.compileProgram(bytes.data(), codeSize, code.program);
  }

  PendingFilter* run = OwnedList<PendingFilter>::create();
  run->blockStart = blockStart;
  run->blockLength = blockLength;
  run->useCount = code.useCount;
  run->nextLap = nextLap;
  vm::FilterProgram& program = run->program;
  program.sharedCommands = code.program.commands.data();
  program.commandCount = code.program.commandCount;
  size_t staticSize = code.program.staticData.size();
  if (staticSize > 0 && staticSize < kMaxStaticData) {
    program.staticData.resize(staticSize);
    memcpy(program.staticData.data(), code.program.staticData.data(), staticSize);
  }
  memcpy(program.initRegisters, initRegisters, sizeof initRegisters);

  program.globalData.resize(vm::kFixedGlobalSize);
  byte* global = program.globalData.data();
  memset(global, 0, vm::kFixedGlobalSize);
  for (int k = 0; k < 7; k++) store32le(global + 4 * k, initRegisters[k]);
  store32le(global + vm::kGlobalBlockLength, blockLength);
  store32le(global + vm::kGlobalUseCount, code.useCount);

  bool ok = true;
  if (firstByte & kFlagData) {
    uint32 dataSize = vm::readVmNumber(in);
    if (dataSize >= kMaxDataSize || bitsRead() > bodyBits || !fits(dataSize)) {
      ok = false;
    } else {
      program.globalData.resize(dataSize + vm::kFixedGlobalSize);
      global = program.globalData.data();
      for (uint32 i = 0; i < dataSize; i++) global[vm::kFixedGlobalSize + i] = byte(in.getBits(8));
    }
  }
  if (!ok || bitsRead() > bodyBits) {
    // A run of a damaged record is never placed, so none runs without its
    // program and global data.
    OwnedList<PendingFilter>::destroy(run);
    return false;
  }
  if (occupied == pendingFilters.size()) pendingFilters.push(nullptr);
  pendingFilters[occupied] = run;
  return true;
}

void Unpacker::resetFilters() {
  lastBlockLengths.clear();
  lastFilterIndex = 0;
  pendingFilters.clear();
  filterCodes.clear();
}

bool Unpacker::runFilter(vm::FilterProgram& program) {
  if (program.globalData.size() == 0) return true;
  program.initRegisters[6] = uint32(writtenSize);
  byte* global = program.globalData.data();
  store32le(global + vm::kGlobalWrittenLow, uint32(writtenSize));
  store32le(global + vm::kGlobalWrittenHigh, uint32(uint64(writtenSize) >> 32));

  // The block being filtered was decoded already, so it counts in full.
  uint64 budget = kFilterStepsPerByte * uint64(decodedSize + packedRead) + kFilterStepAllowance;
  uint64 left = budget > entrySteps ? budget - entrySteps : 0;
  uint32 allowed = left < uint64(vm::kStepLimit) ? uint32(left) : uint32(vm::kStepLimit);
  uint64 before = vm.stepsTaken();
  bool finished = allowed > 0 && vm.runVmProgram(program, allowed);
  entrySteps += vm.stepsTaken() - before;
  // A run that reaches the machine's own limit only loses its code, as
  // always; one that the budget stopped damages the entry.
  if (!finished && allowed < uint32(vm::kStepLimit)) filterBudgetSpent = true;
  return !filterBudgetSpent;
}

bool Unpacker::writeFilteredBlocks(uint32& border) {
  uint32 avail = (writePos - border) & kWindowMask;
  for (size_t i = 0; i < pendingFilters.size(); i++) {
    PendingFilter* run = pendingFilters[i];
    if (run == nullptr) continue;
    if (run->nextLap) {
      run->nextLap = false;
      continue;
    }
    uint32 blockStart = run->blockStart;
    uint32 blockLength = run->blockLength;
    if (((blockStart - border) & kWindowMask) >= avail) continue;
    if (border != blockStart) {
      writeWindowRange(border, blockStart);
      border = blockStart;
      avail = (writePos - border) & kWindowMask;
    }
    if (blockLength > avail) {
      // Not complete yet: write nothing from here on, and try again at the
      // next flush.
      for (size_t j = i; j < pendingFilters.size(); j++) {
        if (pendingFilters[j] != nullptr) pendingFilters[j]->nextLap = false;
      }
      flushedPos = border;
      return false;
    }

    uint32 end = (blockStart + blockLength) & kWindowMask;
    if (blockStart < end || end == 0) {
      vm.loadMemory(0, window + blockStart, blockLength);
    } else {
      vm.loadMemory(0, window + blockStart, kWindowSize - blockStart);
      vm.loadMemory(kWindowSize - blockStart, window, end);
    }
    bool ok = runFilter(run->program);
    const byte* output = vm.mem() + run->program.outputPos;
    uint32 outputSize = run->program.outputSize;
    OwnedList<PendingFilter>::destroy(run);
    pendingFilters[i] = nullptr;
    if (!ok) {
      flushedPos = border;
      return false;
    }

    // Further filters on the same block run on this one's output in memory.
    while (i + 1 < pendingFilters.size()) {
      PendingFilter* next = pendingFilters[i + 1];
      if (next == nullptr || next->blockStart != blockStart || next->blockLength != outputSize || next->nextLap) {
        break;
      }
      vm.loadMemory(0, output, outputSize);
      ok = runFilter(next->program);
      output = vm.mem() + next->program.outputPos;
      outputSize = next->program.outputSize;
      OwnedList<PendingFilter>::destroy(next);
      pendingFilters[i + 1] = nullptr;
      i++;
      if (!ok) {
        flushedPos = border;
        return false;
      }
    }

    // Through the same clamp as plain output: nothing past unpackedSize.
    emitOutput(output, outputSize);
    border = end;
    avail = (writePos - border) & kWindowMask;
  }
  return true;
}
