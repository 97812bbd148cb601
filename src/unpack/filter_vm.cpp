// FilterVM (see filter_vm.h): byte code compiler and interpreter.
#include "unpack/filter_vm.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "unpack/standard_filters.h"

namespace vm {

namespace {

// Opcodes with a byte form, which carry a byte-mode bit in the code.
bool hasByteForm(int32_t op) {
  switch (op) {
    case Mov:
    case Cmp:
    case Add:
    case Sub:
    case Inc:
    case Dec:
    case Xor:
    case And:
    case Or:
    case Test:
    case Not:
    case Shl:
    case Shr:
    case Sar:
    case Neg:
    case Xchg:
    case Mul:
    case Div:
    case Adc:
    case Sbb:
      return true;
    default:
      return false;
  }
}

// Any opcode not listed here, including unknown ones, reads two operands.
int operandCount(int32_t op) {
  switch (op) {
    case Ret:
    case Pusha:
    case Popa:
    case Pushf:
    case Popf:
    case Print:
      return 0;
    case Jz:
    case Jnz:
    case Inc:
    case Dec:
    case Jmp:
    case Js:
    case Jns:
    case Jb:
    case Jbe:
    case Ja:
    case Jae:
    case Push:
    case Pop:
    case Call:
    case Not:
    case Neg:
      return 1;
    default:
      return 2;
  }
}

// Call is included, so its immediate target is rewritten to a command index in the same way as a
// branch target.
bool isJump(int32_t op) {
  switch (op) {
    case Jz:
    case Jnz:
    case Jmp:
    case Js:
    case Jns:
    case Jb:
    case Jbe:
    case Ja:
    case Jae:
    case Call:
      return true;
    default:
      return false;
  }
}

// The standard filters' programs by size and CRC, in the order of
// StandardFilter from X86Call on: entry i recognises filter i + 1.
struct StandardCode {
  uint32 size;
  uint32 crc;
};

constexpr StandardCode kStandardCodes[] = {
    {53, 0xAD576887},  {57, 0x3CD7E57E}, {120, 0x3769893F}, {149, 0x1C2C5DC8},
    {216, 0xBC85E701}, {29, 0x0E06077D}, {40, 0x46B9C560},
};
// Keeps the table at exactly one entry per standard filter, 1..Capitals, which the recognition
// loop walks.
static_assert(sizeof kStandardCodes / sizeof kStandardCodes[0] == Capitals);

// Where an operand lives while one command runs: a register or an
// immediate (a host word), or a place in memory (little-endian bytes).
struct Loc {
  uint32* word;
  byte* mem;

  uint32 get(bool byteMode) const {
    if (word) return byteMode ? (*word & 0xFF) : *word;
    return byteMode ? *mem : load32le(mem);
  }
  // A byte-mode write to a word keeps its upper 24 bits: 0x12345678 set to 0x1FF becomes
  // 0x123456FF. A memory write touches one byte.
  void set(bool byteMode, uint32 v) const {
    if (word) {
      *word = byteMode ? ((*word & ~0xFFu) | (v & 0xFF)) : v;
    } else if (byteMode) {
      *mem = byte(v);
    } else {
      store32le(mem, v);
    }
  }
};

// A zero result gives only kZeroFlag; otherwise the result's bit 31 becomes the sign flag. Carry
// is always cleared.
inline uint32 zsFlags(uint32 r) { return r == 0 ? kZeroFlag : (r & kSignFlag); }

}  // namespace

// The top two bits select the format. 00: four bits (six in total). 01: eight bits, 16..255 in ten
// bits, or, when the next four bits are zero, 0xFFFFFF00 plus the following eight bits in
// fourteen. 10: sixteen bits. 11: thirty-two bits. For example, 0x4C00 gives 0x30.
uint32 readVmNumber(BitInput& in) {
  uint32 b = in.peekBits16();
  switch (b & 0xC000) {
    case 0:
      in.skipBits(6);
      return (b >> 10) & 0xF;
    case 0x4000:
      if ((b & 0x3C00) == 0) {
        in.skipBits(14);
        return 0xFFFFFF00u | ((b >> 2) & 0xFF);
      }
      in.skipBits(10);
      return (b >> 6) & 0xFF;
    case 0x8000:
      in.skipBits(2);
      return in.getBits(16);
    default: {
      in.skipBits(2);
      uint32 high = in.getBits(16);
      return (high << 16) | in.getBits(16);
    }
  }
}

uint32 recogniseStandardFilter(const byte* code, uint32 size) {
  // A standard CRC-32 (initial value and final XOR both 0xFFFFFFFF). Both size and CRC must match
  // an entry.
  uint32 crc = crc32(0xFFFFFFFFu, code, size) ^ 0xFFFFFFFFu;
  for (uint32 i = 0; i < Capitals; i++) {
    if (kStandardCodes[i].size == size && kStandardCodes[i].crc == crc) return i + 1;
  }
  return NoStandardFilter;
}

void FilterVM::ensureMemory() {
  if (memory == nullptr) {
    // The four extra bytes keep a 32-bit access at kMemoryMask inside the buffer.
    memory = static_cast<byte*>(heapAlloc(kMemorySize + 4));
    // Programs must not rely on what memory holds before they write it; it
    // is zeroed once so that runs are reproducible.
    memset(memory, 0, kMemorySize + 4);
  }
}

void FilterVM::loadMemory(uint32 address, const byte* data, uint32 size) {
  // Nothing is copied when the address is outside memory, the size is zero, or the data already
  // sits at that address. memmove handles a source inside the memory.
  if (address >= kMemorySize || size == 0 || data == memory + address) return;
  // For example, address 0x3FFF0 with size 0x100 copies only 0x10 bytes.
  uint32 n = size < kMemorySize - address ? size : kMemorySize - address;
  memmove(memory + address, data, n);
}

// 1rrr: a register (four bits). 00: an immediate, eight bits in byte mode or a readVmNumber.
// 010rrr: memory at that register. 0110rrr then a number: register plus base. 0111 then a number:
// an absolute address.
void FilterVM::readOperand(VmOperand& op, bool byteMode) {
  uint32 b = codeReader.peekBits16();
  if (b & 0x8000) {
    op.kind = RegisterOperand;
    op.reg = byte((b >> 12) & 7);
    codeReader.skipBits(4);
  } else if ((b & 0xC000) == 0) {
    op.kind = ImmediateOperand;
    if (byteMode) {
      op.value = (b >> 6) & 0xFF;
      codeReader.skipBits(10);
    } else {
      codeReader.skipBits(2);
      op.value = readVmNumber(codeReader);
    }
  } else {
    op.kind = MemoryOperand;
    if ((b & 0x2000) == 0) {
      op.hasReg = true;
      op.reg = byte((b >> 10) & 7);
      op.base = 0;
      codeReader.skipBits(6);
    } else if ((b & 0x1000) == 0) {
      op.hasReg = true;
      op.reg = byte((b >> 9) & 7);
      codeReader.skipBits(7);
      op.base = readVmNumber(codeReader);
    } else {
      op.hasReg = false;
      codeReader.skipBits(4);
      op.base = readVmNumber(codeReader);
    }
  }
}

// Commands start as a copy of this one (RET, no operands). Built from it
// rather than from their member defaults, the compiler keeps one constant
// for all of them instead of a writable template.
const VmCommand kReturnCommand;

// Copies at most BitInput::kMaxInput bytes into the reader's buffer; the checksum loop below still
// reads every byte of `code`, while decoding stops at `limit`.
void FilterVM::compileProgram(const byte* code, uint32 size, FilterProgram& program) {
  uint32 limit = size < uint32(BitInput::kMaxInput) ? size : uint32(BitInput::kMaxInput);
  memcpy(codeReader.buffer, code, limit);
  // Bytes past the code read as zeros, whatever an earlier code left there.
  memset(codeReader.buffer + limit, 0, BitInput::kSpareBytes);
  codeReader.reset();
  program.commands.clear();
  program.staticData.clear();

  byte xorSum = 0;
  // The first byte must equal the XOR of all the others. When it does not, or when size is 0, the
  // program ends up holding only the trailing Ret.
  for (uint32 i = 1; i < size; i++) xorSum ^= code[i];
  // Skips the checksum byte before any decoding starts.
  codeReader.skipBits(8);

  if (size > 0 && xorSum == code[0]) {
    uint32 standard = recogniseStandardFilter(code, size);
    if (standard != NoStandardFilter) {
      VmCommand cmd = kReturnCommand;
      cmd.opcode = Standard;
      cmd.operand1.kind = ImmediateOperand;
      cmd.operand1.value = standard;
      program.commands.push(cmd);
      // A recognised filter becomes one Standard command; setting limit to 0 skips the static data
      // and the command loop.
      limit = 0;
    }
    if (limit > 0) {
      // One flag bit announces static data: readVmNumber gives the count minus one, and reading
      // stops early at `limit`.
      if (codeReader.getBits(1)) {
        uint32 count = readVmNumber(codeReader) + 1;
        for (uint32 i = 0; i < count && uint32(codeReader.bytePos) < limit; i++) {
          program.staticData.push(byte(codeReader.getBits(8)));
        }
      }
    }
    // The test is on bytePos, so commands are still decoded while bits of the last byte remain.
    while (uint32(codeReader.bytePos) < limit) {
      VmCommand cmd = kReturnCommand;
      uint32 b = codeReader.peekBits16();
      if (b & 0x8000) {
        // A leading 1 takes six bits, giving 32..63 minus 24, so 8..39; otherwise four bits give
        // 0..7. Standard (40) therefore comes only from recognition.
        cmd.opcode = int32_t(b >> 10) - 24;
        codeReader.skipBits(6);
      } else {
        cmd.opcode = int32_t(b >> 12);
        codeReader.skipBits(4);
      }
      if (hasByteForm(cmd.opcode)) cmd.byteMode = codeReader.getBits(1) != 0;
      int operands = operandCount(cmd.opcode);
      if (operands > 0) readOperand(cmd.operand1, cmd.byteMode);
      if (operands > 1) readOperand(cmd.operand2, cmd.byteMode);
      // Immediate jump operands are rewritten to command indices. 256 and above is absolute (d −
      // 256). Below 256 the offset is relative to this command's index: 8..15 map to −8..−1,
      // 16..135 to 8..127, 136..255 to −128..−9. For example, d = 20 at index 10 becomes 12 + 10 =
      // 22.
      if (operands == 1 && isJump(cmd.opcode) && cmd.operand1.kind == ImmediateOperand) {
        uint32 d = cmd.operand1.value;
        uint32 index = uint32(program.commands.size());
        if (d >= 256) {
          d -= 256;
        } else {
          if (d >= 136) d -= 264;
          else if (d >= 16) d -= 8;
          else if (d >= 8) d -= 16;
          d += index;
        }
        cmd.operand1.value = d;
      }
      program.commands.push(cmd);
    }
  }
  // The appended Ret ends the run after the last decoded command: with an empty stack, Ret returns
  // true.
  VmCommand ret = kReturnCommand;
  ret.opcode = Ret;
  program.commands.push(ret);
  // commandCount is stored separately because runs that execute through sharedCommands read the
  // count from here.
  program.commandCount = uint32(program.commands.size());
}

bool FilterVM::runVmProgram(FilterProgram& program, uint32 maxSteps) {
  // Registers 0..6 come from the program. r[7] is the stack pointer, and starting it at
  // kMemorySize is what lets a Ret on an empty stack end the run.
  for (int i = 0; i < 7; i++) registers[i] = program.initRegisters[i];
  uint32 g = program.globalData.size() < kGlobalAreaSize ? uint32(program.globalData.size()) : kGlobalAreaSize;
  loadMemory(kGlobalAreaStart, program.globalData.data(), g);
  // Static data goes right after the global data, and the two together are clamped to
  // kGlobalAreaSize.
  uint32 s = program.staticData.size() < kGlobalAreaSize - g ? uint32(program.staticData.size()) : kGlobalAreaSize - g;
  loadMemory(kGlobalAreaStart + g, program.staticData.data(), s);
  registers[7] = kMemorySize;
  vmFlags = 0;

  // Through sharedCommands, a pending run executes its code's commands. Writes to immediates and
  // the Ret written below therefore change that code for every later run.
  VmCommand* commands = program.sharedCommands ? program.sharedCommands : program.commands.data();
  bool finished = interpret(commands, program.commandCount, maxSteps);
  if (!finished && program.commandCount > 0) {
    // kReturnCommand has opcode Ret, so the next run of this code returns true at its first step.
    commands[0] = kReturnCommand;  // RET: later runs of this code do nothing
  }

  uint32 pos = load32le(memory + kGlobalAreaStart + kGlobalOutputPos) & kMemoryMask;
  uint32 size = load32le(memory + kGlobalAreaStart + kGlobalBlockLength) & kMemoryMask;
  // An output that reaches or passes the end of memory is dropped. For example, pos 0x3FF00 with
  // size 0x200 gives 0x40100, so both become 0.
  if (pos + size >= kMemorySize) pos = size = 0;
  program.outputPos = pos;
  program.outputSize = size;
  return finished;
}

bool FilterVM::interpret(VmCommand* commands, uint32 count, uint32 maxSteps) {
  const uint32 limit = maxSteps < uint32(kStepLimit) ? maxSteps : uint32(kStepLimit);
  uint32 left = limit;
  // Counts what this run took into `steps`, however it ends.
  struct Tally {
    uint64& total;
    const uint32& limit;
    const uint32& left;
    ~Tally() { total += limit - left; }
  } tally{steps, limit, left};
  // A budget of zero fails before any command runs.
  if (left == 0) return false;
  uint32 ip = 0;
  uint32* r = registers;
  byte* mem = memory;

  // A memory address is register plus base, wrapped by the mask. Immediates and NoOperand resolve
  // to the command's own value field.
  auto locate = [&](VmOperand& op) -> Loc {
    switch (op.kind) {
      case RegisterOperand:
        return {&r[op.reg], nullptr};
      case MemoryOperand: {
        uint32 address = ((op.hasReg ? r[op.reg] : 0) + op.base) & kMemoryMask;
        return {nullptr, mem + address};
      }
      default:
        return {&op.value, nullptr};
    }
  };
  // Stack accesses are masked the same way as memory operands.
  auto stackWord = [&](uint32 address) -> byte* { return mem + (address & kMemoryMask); };

  while (ip < count) {
    VmCommand& cmd = commands[ip];
    bool bm = cmd.byteMode;
    // Both operands are resolved for every command, including commands that use fewer than two.
    Loc a = locate(cmd.operand1);
    Loc b = locate(cmd.operand2);
    // Jump target, or count when the command goes on to the next one.
    uint32 target = count;
    bool transfer = false;

    switch (cmd.opcode) {
      case Mov:
        a.set(bm, b.get(bm));
        break;
      case Cmp: {
        uint32 v1 = a.get(bm), res = v1 - b.get(bm);
        // Carry means a borrow (the 32-bit result exceeds v1). In byte mode the result is not
        // truncated, so 0x10 − 0x20 gives 0xFFFFFFF0, which sets both carry and sign.
        vmFlags = res == 0 ? kZeroFlag : (res > v1 ? kCarryFlag : 0) | (res & kSignFlag);
        break;
      }
      case Add: {
        uint32 v1 = a.get(bm), res = v1 + b.get(bm);
        vmFlags = res == 0 ? kZeroFlag : (res < v1 ? kCarryFlag : 0) | (res & kSignFlag);
        a.set(bm, res);
        break;
      }
      case Sub: {
        uint32 v1 = a.get(bm), res = v1 - b.get(bm);
        vmFlags = res == 0 ? kZeroFlag : (res > v1 ? kCarryFlag : 0) | (res & kSignFlag);
        a.set(bm, res);
        break;
      }
      case Jz:
        transfer = (vmFlags & kZeroFlag) != 0;
        break;
      case Jnz:
        transfer = (vmFlags & kZeroFlag) == 0;
        break;
      case Inc: {
        uint32 res = a.get(bm) + 1;
        a.set(bm, res);
        vmFlags = zsFlags(res);
        break;
      }
      case Dec: {
        uint32 res = a.get(bm) - 1;
        a.set(bm, res);
        vmFlags = zsFlags(res);
        break;
      }
      case Jmp:
        transfer = true;
        break;
      case Xor: {
        uint32 res = a.get(bm) ^ b.get(bm);
        vmFlags = zsFlags(res);
        a.set(bm, res);
        break;
      }
      case And: {
        uint32 res = a.get(bm) & b.get(bm);
        vmFlags = zsFlags(res);
        a.set(bm, res);
        break;
      }
      case Or: {
        uint32 res = a.get(bm) | b.get(bm);
        vmFlags = zsFlags(res);
        a.set(bm, res);
        break;
      }
      case Test:
        vmFlags = zsFlags(a.get(bm) & b.get(bm));
        break;
      case Js:
        transfer = (vmFlags & kSignFlag) != 0;
        break;
      case Jns:
        transfer = (vmFlags & kSignFlag) == 0;
        break;
      case Jb:
        transfer = (vmFlags & kCarryFlag) != 0;
        break;
      case Jbe:
        transfer = (vmFlags & (kCarryFlag | kZeroFlag)) != 0;
        break;
      case Ja:
        transfer = (vmFlags & (kCarryFlag | kZeroFlag)) == 0;
        break;
      case Jae:
        transfer = (vmFlags & kCarryFlag) == 0;
        break;
      case Push:
        r[7] -= 4;
        store32le(stackWord(r[7]), a.get(false));
        break;
      case Pop:
        a.set(false, load32le(stackWord(r[7])));
        r[7] += 4;
        break;
      case Call:
        r[7] -= 4;
        // Call pushes the index of the next command and then jumps like any other jump; Ret pops
        // that index as its target.
        store32le(stackWord(r[7]), ip + 1);
        transfer = true;
        break;
      case Ret:
        // A stack pointer at or above kMemorySize means nothing is left to return to, so the run
        // has finished.
        if (r[7] >= kMemorySize) return true;
        target = load32le(stackWord(r[7]));
        r[7] += 4;
        transfer = true;
        break;
      case Not:
        a.set(bm, ~a.get(bm));
        break;
      case Shl:
      case Shr:
      case Sar: {
        uint32 v1 = a.get(bm), v2 = b.get(bm), res, carry;
        if (cmd.opcode == Shl) {
          res = v1 << (v2 & 31);
          // The carry is the last bit shifted out. With a count of 0, (v2 − 1) & 31 is 31, so Shl
          // takes bit 0 of v1 and Shr takes bit 31. Shl of 0x80000001 by 1 gives 2 with carry set.
          carry = (v1 << ((v2 - 1) & 31)) & 0x80000000u;
        } else {
          res = cmd.opcode == Shr ? v1 >> (v2 & 31) : uint32(int32_t(v1) >> (v2 & 31));
          carry = (v1 >> ((v2 - 1) & 31)) & 1;
        }
        vmFlags = zsFlags(res) | (carry ? kCarryFlag : 0);
        a.set(bm, res);
        break;
      }
      case Neg: {
        uint32 res = 0u - a.get(bm);
        // Any nonzero result sets carry.
        vmFlags = res == 0 ? kZeroFlag : kCarryFlag | (res & kSignFlag);
        a.set(bm, res);
        break;
      }
      case Pusha:
        // Pusha stores r[0] at r[7] − 4 down to r[7] itself at r[7] − 32. Popa reads them back in
        // reverse order, so it also restores r[7] to its value before the Pusha.
        for (uint32 i = 0; i < 8; i++) store32le(stackWord(r[7] - 4 * (i + 1)), r[i]);
        r[7] -= 32;
        break;
      case Popa: {
        uint32 sp = r[7];
        for (uint32 i = 0; i < 8; i++) r[7 - i] = load32le(stackWord(sp + 4 * i));
        break;
      }
      case Pushf:
        r[7] -= 4;
        store32le(stackWord(r[7]), vmFlags);
        break;
      case Popf:
        vmFlags = load32le(stackWord(r[7]));
        r[7] += 4;
        break;
      case Movzx:
        a.set(false, b.get(true));
        break;
      case Movsx:
        // Sign-extends the low byte: 0x80 becomes 0xFFFFFF80.
        a.set(false, uint32(int32_t(int8_t(byte(b.get(true))))));
        break;
      case Xchg: {
        uint32 v1 = a.get(bm);
        a.set(bm, b.get(bm));
        b.set(bm, v1);
        break;
      }
      case Mul:
        a.set(bm, a.get(bm) * b.get(bm));
        break;
      case Div: {
        uint32 v2 = b.get(bm);
        // A zero divisor leaves the destination unchanged.
        if (v2 != 0) a.set(bm, a.get(bm) / v2);
        break;
      }
      case Adc:
      case Sbb: {
        uint32 k = vmFlags & kCarryFlag;
        uint32 v1 = a.get(bm), v2 = b.get(bm);
        uint32 res = cmd.opcode == Adc ? v1 + v2 + k : v1 - v2 - k;
        // When the incoming carry is set, a result equal to v1 also means a wrap. For example, v1
        // = 5, v2 = 0xFFFFFFFF and k = 1 give 5 with carry.
        bool carry = cmd.opcode == Adc ? (res < v1 || (res == v1 && k)) : (res > v1 || (res == v1 && k));
        vmFlags = res == 0 ? kZeroFlag : (carry ? kCarryFlag : 0) | (res & kSignFlag);
        a.set(bm, res);
        break;
      }
      case Standard:
        // Standard filters run native code on the VM's memory and registers through this object.
        runStandardFilter(*this, cmd.operand1.value);
        break;
      default:
        break;  // PRINT and unknown opcodes do nothing
    }

    if (transfer) {
      if (cmd.opcode != Ret) target = a.get(false);
      // A target at or past the end finishes the run successfully, without using a step.
      if (target >= count) return true;
      // Only a taken jump fails the run. With one step left, the jump fails instead of using that
      // step, so maxSteps = 1 fails at the first taken jump.
      if (left <= 1) {
        left = 0;
        return false;
      }
      left--;
      ip = target;
    } else {
      // Straight-line code ends by itself: only a jump fails the run.
      if (left > 0) left--;
      ip++;
    }
  }
  // Falling past the last command counts as finishing.
  return true;
}

}  // namespace vm
