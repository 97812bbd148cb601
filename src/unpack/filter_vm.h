// FilterVM: the small virtual machine that runs filter programs.
//
// A filter program undoes a transformation the compressor applied to one
// block of output. The block is loaded at address 0 of the machine's 256 KiB
// memory, the program runs over it, and the words at 0x3C01C (size) and
// 0x3C020 (position) of the global area say where its output lies.
//
// Byte code is compiled once per filter code into fixed-size commands; byte
// code of the common transformations is recognised by its size and CRC-32
// and replaced by a single STANDARD command that runs native code
// (standard_filters.h). Everything else is interpreted, with a step limit so
// that no program runs for ever.
//
// Safety: every memory operand is masked into the memory, whose four spare
// bytes at the end keep a 32-bit access at the last address inside; jumps
// leave the program when they point past its end; the readers of byte code
// never leave their buffer.
#pragma once

#include "platform/defs.h"
#include "platform/memory.h"
#include "unpack/bit_input.h"

namespace vm {

constexpr uint32 kMemorySize = 0x40000;
constexpr uint32 kMemoryMask = kMemorySize - 1;
constexpr uint32 kGlobalAreaStart = 0x3C000;
constexpr uint32 kGlobalAreaSize = 0x2000;
constexpr uint32 kFixedGlobalSize = 0x40;
constexpr int32_t kStepLimit = 25000000;

// Offsets of the fixed fields in the global area.
constexpr uint32 kGlobalBlockLength = 0x1C;  // block length in; output size out
constexpr uint32 kGlobalOutputPos = 0x20;    // 0 in; output position out
constexpr uint32 kGlobalWrittenLow = 0x24;   // output written so far for the entry
constexpr uint32 kGlobalWrittenHigh = 0x28;
constexpr uint32 kGlobalUseCount = 0x2C;

constexpr uint32 kCarryFlag = 1;
constexpr uint32 kZeroFlag = 2;
constexpr uint32 kSignFlag = 0x80000000;

enum Opcode : int32_t {
  Mov,
  Cmp,
  Add,
  Sub,
  Jz,
  Jnz,
  Inc,
  Dec,
  Jmp,
  Xor,
  And,
  Or,
  Test,
  Js,
  Jns,
  Jb,
  Jbe,
  Ja,
  Jae,
  Push,
  Pop,
  Call,
  Ret,
  Not,
  Shl,
  Shr,
  Sar,
  Neg,
  Pusha,
  Popa,
  Pushf,
  Popf,
  Movzx,
  Movsx,
  Xchg,
  Mul,
  Div,
  Adc,
  Sbb,
  Print,
  Standard,
};

// Standard filters, by the number recognition gives them (0: none).
enum StandardFilter : uint32 {
  NoStandardFilter = 0,
  X86Call = 1,
  X86CallJump = 2,
  Ia64Branch = 3,
  Rgb = 4,
  Audio = 5,
  Delta = 6,
  Capitals = 7,
};

enum OperandKind : byte { RegisterOperand, ImmediateOperand, MemoryOperand, NoOperand };

struct VmOperand {
  OperandKind kind = NoOperand;
  byte reg = 0;  // register number (register operands; memory operands with hasReg)
  bool hasReg = false;
  uint32 value = 0;  // immediate; writable, and later runs of the code see what was written
  uint32 base = 0;   // memory operands: added to the register, or the address itself
};

struct VmCommand {
  int32_t opcode = Ret;
  bool byteMode = false;
  VmOperand operand1, operand2;
};

// Reads the variable-length numbers of byte code and filter records.
uint32 readVmNumber(BitInput& in);

// The CRC-32 and size table of standard byte code; 0 when `code` is none of it.
uint32 recogniseStandardFilter(const byte* code, uint32 size);

// Compiled byte code, or one pending run of it.
struct FilterProgram {
  Array<VmCommand> commands;            // own commands (filter codes)
  VmCommand* sharedCommands = nullptr;  // a run executes its code's commands
  uint32 commandCount = 0;
  Array<byte> globalData;  // image of the global area
  Array<byte> staticData;  // constant data declared by the byte code
  uint32 initRegisters[7] = {};
  uint32 outputPos = 0, outputSize = 0;
};

class FilterVM {
 public:
  FilterVM() = default;
  ~FilterVM() { heapFree(memory); }
  FilterVM(const FilterVM&) = delete;
  FilterVM& operator=(const FilterVM&) = delete;

  // Allocates the memory on first use; it is never cleared.
  void ensureMemory();
  byte* mem() { return memory; }

  // Copies min(size, kMemorySize − address) bytes to `address`; overlapping
  // source and target are fine.
  void loadMemory(uint32 address, const byte* data, uint32 size);

  // Turns byte code into commands (checksum byte first). A checksum that
  // does not match gives a program that does nothing.
  void compileProgram(const byte* code, uint32 size, FilterProgram& program);

  // Loads the program's registers, global area and static data, runs it for
  // at most `maxSteps` steps (never more than kStepLimit) and sets its
  // outputPos and outputSize. A run that fails (out of steps) disables its
  // code for later runs; false then.
  bool runVmProgram(FilterProgram& program, uint32 maxSteps = kStepLimit);

  // Runs `count` commands from index 0 with the current registers and
  // memory, for at most `maxSteps` steps (never more than kStepLimit).
  // False when the steps ran out.
  bool interpret(VmCommand* commands, uint32 count, uint32 maxSteps = kStepLimit);

  // Steps taken by every run so far (jumps and commands alike).
  uint64 stepsTaken() const { return steps; }

  uint32 registers[8] = {};
  uint32 vmFlags = 0;

 private:
  void readOperand(VmOperand& op, bool byteMode);

  BitInput codeReader;
  byte* memory = nullptr;  // owned: kMemorySize + 4 bytes
  uint64 steps = 0;
};

}  // namespace vm
