// The filter machine on its own: number coding, compilation (jump targets,
// checksum, recognition), each instruction's result and flags, the stack,
// memory bounds and the step limit.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "unpack/filter_vm.h"
#include "vm_code_writer.h"

using namespace unpack_test;
using namespace vm;

namespace {

// Wraps one FilterVM with its memory allocated and one FilterProgram that each compile in these
// tests overwrites.
struct Machine {
  Machine() {
    vm.ensureMemory();
    // The stack pointer starts at the memory's end, so the first push lands in the word just under
    // it, as the PUSHA test checks at kMemorySize - 4.
    vm.registers[7] = kMemorySize;
  }
  // Compiles `code` and runs it from index 0 with the registers and flags
  // as they are (the stack pointer starts empty unless set).
  bool run(const VmCode& code) {
    std::vector<byte> bytes = code.bytes();
    // The code is compiled afresh on every call, so registers and flags carry over between runs
    // but the previous program does not.
    vm.compileProgram(bytes.data(), uint32(bytes.size()), program);
    return vm.interpret(program.commands.data(), program.commandCount);
  }
  // Reads a little-endian word with no bound check, so the address plus four must stay inside the
  // memory or its spare bytes.
  uint32 word(uint32 address) { return load32le(vm.mem() + address); }
  FilterVM vm;
  FilterProgram program;
};

// Bits are written one at a time in order. Each case is traced from its bits: 00 then 1011 gives
// 11 in 6 bits. 01 then 0000 then 0xAA gives 0xFFFFFFAA in 14 bits. 01 then 0x10 gives 0x10 in 10
// bits. 10 then 16 bits gives 0x8001 in 18 bits. 11 then 32 bits gives 0x80000001 in 34 bits.
TEST(FilterVm, NumberCoding) {
  struct Case {
    std::vector<int> bits;  // leading bits; the rest are zero
    uint32 value;
    int consumed;
  };
  auto pack = [](const std::vector<int>& bits) {
    BitWriter w;
    for (int b : bits) w.put(uint32(b), 1);
    // Padding to eight zero bytes covers the longest case (34 bits), so every byte copied into the
    // BitInput is defined.
    w.data.resize(8, 0);
    return w.data;
  };
  const Case cases[] = {
      {{0, 0, 1, 0, 1, 1}, 11, 6},
      {{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 0xFFFFFFAA, 14},  // 01 0000 + 8 bits
      {{0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, 0x10, 10},                    // 01 + v >= 16
      {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0x8001, 18},
      {{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       0x80000001,
       34},
  };
  for (const Case& c : cases) {
    std::vector<byte> data = pack(c.bits);
    BitInput in;
    std::memcpy(in.buffer, data.data(), data.size());
    EXPECT_EQ(readVmNumber(in), c.value) << c.value;
    // Consumption is measured as the reader's bit position, whole bytes times eight plus the bit
    // offset.
    EXPECT_EQ(in.bytePos * 8 + in.bitPos, c.consumed) << c.value;
  }
}

// The jump is command 12. Traced: raw 2 gives 12 + 2 = 14. Raw 13 gives 13 - 16 = -3, so index 9.
// Raw 20 gives 20 - 8 = 12 ahead, so index 24. Raw 255 gives 255 - 264 = -9, so index 3. Raw 260
// gives 260 - 256 = index 4.
TEST(FilterVm, JumpTargetsMapToCommandIndexes) {
  // Command 12 holds each jump; its raw immediate maps to an index.
  struct Case {
    uint32 raw;
    uint32 index;
  };
  const Case cases[] = {
      {2, 14},   // 0..7: forward from this command
      {13, 9},   // 8..15: 16 less, backward
      {20, 24},  // 16..135: 8 less, forward
      {255, 3},  // 136..255: 264 less, backward
      {260, 4},  // 256 and more: absolute
  };
  for (const Case& c : cases) {
    VmCode code;
    for (int i = 0; i < 12; i++) code.op(Print);
    code.op(Jmp, {I(c.raw)});
    Machine m;
    std::vector<byte> bytes = code.bytes();
    m.vm.compileProgram(bytes.data(), uint32(bytes.size()), m.program);
    // Guards the read of command 12 below: thirteen instructions must compile to at least 14
    // commands.
    ASSERT_GE(m.program.commandCount, 14u);
    EXPECT_EQ(m.program.commands[12].operand1.value, c.index) << c.raw;
  }
}

TEST(FilterVm, BadChecksumCompilesToRetAlone) {
  std::vector<byte> bytes = VmCode().op(Inc, {R(0)}).bytes();
  // Flipping a bit of the first byte breaks the checksum the compiler checks, and the program then
  // holds a single RET instead of the INC.
  bytes[0] ^= 1;
  Machine m;
  m.vm.compileProgram(bytes.data(), uint32(bytes.size()), m.program);
  ASSERT_EQ(m.program.commandCount, 1u);
  EXPECT_EQ(m.program.commands[0].opcode, Ret);
}

TEST(FilterVm, InstructionResultsAndFlags) {
  struct Case {
    const char* what;
    int opcode;
    bool byteMode;
    uint32 r0, r1, flagsBefore;
    uint32 result, flags;
  };
  // Z, C and S are combined into the expected flag words. For example, byte ADD 0xFF + 1 keeps the
  // upper bytes and gives a zero low byte, yet sets no Z because the flags see 0x100.
  const uint32 C = kCarryFlag, Z = kZeroFlag, S = kSignFlag;
  const Case cases[] = {
      {"byte ADD 0xFF + 1: the byte wraps, flags see 0x100", Add, true, 0x123456FF, 1, 0, 0x12345600, 0},
      {"ADD to zero", Add, false, 0xFFFFFFFF, 1, 0, 0, Z},
      {"ADD carry", Add, false, 0xFFFFFFFF, 2, 0, 1, C},
      {"ADD sign", Add, false, 0x7FFFFFFF, 1, 0, 0x80000000, S},
      {"SUB borrow", Sub, false, 1, 2, 0, 0xFFFFFFFF, C | S},
      {"CMP equal leaves the operand", Cmp, false, 5, 5, 0, 5, Z},
      {"CMP below", Cmp, false, 4, 5, 0, 4, C | S},
      {"byte SUB compares zero-extended bytes", Sub, true, 0x1200, 1, 0, 0x12FF, C | S},
      {"INC to zero", Inc, false, 0xFFFFFFFF, 0, C, 0, Z},
      {"DEC to minus one, no carry", Dec, false, 0, 0, 0, 0xFFFFFFFF, S},
      {"XOR", Xor, false, 0xF0F0, 0xFF00, 0, 0x0FF0, 0},
      {"AND to zero", And, false, 0xF0, 0x0F, C, 0, Z},
      {"OR", Or, false, 0x80000000, 1, 0, 0x80000001, S},
      {"TEST leaves the operand", vm::Test, false, 6, 1, 0, 6, Z},
      {"NOT", Not, false, 0x0F0F0F0F, 0, C, 0xF0F0F0F0, C},
      {"SHL carry from bit 31", Shl, false, 0x80000001, 1, 0, 2, C},
      {"SHR carry from bit 0", Shr, false, 3, 1, 0, 1, C},
      {"SAR keeps the sign", Sar, false, 0x80000000, 4, 0, 0xF8000000, S},
      {"SAR on a byte is on the zero-extended value", Sar, true, 0x80, 1, 0, 0x40, 0},
      {"NEG zero", Neg, false, 0, 0, C, 0, Z},
      {"NEG one", Neg, false, 1, 0, 0, 0xFFFFFFFF, C | S},
      {"MUL low half", Mul, false, 0x10001, 0x10001, 0, 0x20001, 0},
      {"DIV", Div, false, 7, 2, 0, 3, 0},
      {"DIV by zero leaves the operand", Div, false, 7, 0, 0, 7, 0},
      {"ADC with carry to zero", Adc, false, 0xFFFFFFFF, 0, C, 0, Z},
      {"ADC carry when the sum equals the operand", Adc, false, 5, 0xFFFFFFFF, C, 5, C},
      {"ADC without carry", Adc, false, 5, 1, 0, 6, 0},
      {"SBB borrow when the difference equals the operand", Sbb, false, 5, 0xFFFFFFFF, C, 5, C},
      {"SBB with carry", Sbb, false, 5, 1, C, 3, 0},
      {"byte MOV keeps the upper bits", Mov, true, 0xAABBCCDD, 0x11223344, 0, 0xAABBCC44, 0},
      {"MOVZX", Movzx, false, 0xFFFFFFFF, 0x123480, 0, 0x80, 0},
      {"MOVSX", Movsx, false, 0, 0x80, 0, 0xFFFFFF80, 0},
  };
  for (const Case& c : cases) {
    Machine m;
    m.vm.registers[0] = c.r0;
    m.vm.registers[1] = c.r1;
    m.vm.vmFlags = c.flagsBefore;
    VmCode code;
    // INC, DEC, NOT and NEG take only R0. Every other opcode reads R1 as its second operand.
    int operands = (c.opcode == Inc || c.opcode == Dec || c.opcode == Not || c.opcode == Neg) ? 1 : 2;
    if (operands == 1) code.op(c.opcode, {R(0)}, c.byteMode);
    else code.op(c.opcode, {R(0), R(1)}, c.byteMode);
    ASSERT_TRUE(m.run(code)) << c.what;
    EXPECT_EQ(m.vm.registers[0], c.result) << c.what;
    // These opcodes must leave the flags exactly as set before the run, so their flags column is
    // ignored. For example, NOT starts with C set and must keep it.
    uint32 expectedFlags = (c.opcode == Mov || c.opcode == Movzx || c.opcode == Movsx || c.opcode == Not ||
                            c.opcode == Mul || c.opcode == Div)
                               ? c.flagsBefore
                               : c.flags;
    EXPECT_EQ(m.vm.vmFlags, expectedFlags) << c.what;
  }
}

TEST(FilterVm, ByteModeOnMemoryAndXchg) {
  Machine m;
  store32le(m.vm.mem() + 0x100, 0x11223344);
  m.vm.registers[1] = 0xAABBCCDD;
  // The byte XCHG swaps only the low bytes (0x44 and 0xDD), and the word ADD that follows turns
  // 0x112233DD into 0x112234DD.
  ASSERT_TRUE(m.run(VmCode().opb(Xchg, {M(0x100), R(1)})));
  EXPECT_EQ(m.word(0x100), 0x112233DDu);
  EXPECT_EQ(m.vm.registers[1], 0xAABBCC44u);
  ASSERT_TRUE(m.run(VmCode().op(Add, {M(0x100), I(0x100)})));
  EXPECT_EQ(m.word(0x100), 0x112234DDu);
}

TEST(FilterVm, PushaPopaRestoreEveryRegister) {
  Machine m;
  // Distinct values per register show that POPA puts each one back in its own register, not just
  // any value.
  for (int i = 0; i < 7; i++) m.vm.registers[i] = 0x1000 * (i + 1);
  m.vm.registers[7] = kMemorySize;
  VmCode code;
  code.op(Pusha);
  for (int i = 0; i < 7; i++) code.op(Mov, {R(i), I(0x77)});
  code.op(Popa);
  ASSERT_TRUE(m.run(code));
  for (int i = 0; i < 7; i++) EXPECT_EQ(m.vm.registers[i], 0x1000u * (i + 1)) << i;
  EXPECT_EQ(m.vm.registers[7], kMemorySize);
  // PUSHA stores R0 highest: the word just under the old stack pointer.
  EXPECT_EQ(m.word(kMemorySize - 4), 0x1000u);
  // The eighth word pushed, 32 bytes under the old stack pointer, holds the old R7 itself.
  EXPECT_EQ(m.word(kMemorySize - 32), kMemorySize);
}

TEST(FilterVm, CallRetAndProgramEnds) {
  struct Case {
    const char* what;
    VmCode code;
    uint32 r0;
  };
  std::vector<Case> cases;
  {
    // Trace: CALL runs ADD (R0 = 10), RET goes back to INC (R0 = 11), then the absolute jump to
    // command 44 ends the run. The balanced CALL and RET leave R7 at kMemorySize.
    VmCode c;  // 0: CALL 3; 1: INC R0; 2: JMP 300 (absolute past the end); 3: ADD R0, 10; 4: RET
    c.op(Call, {I(3)}).op(Inc, {R(0)}).op(Jmp, {I(256 + 44)}).op(Add, {R(0), I(10)}).op(Ret);
    cases.push_back({"call and return", c, 11});
  }
  {
    VmCode c;  // RET with nothing pushed ends the program; the INC never runs.
    c.op(Ret).op(Inc, {R(0)});
    cases.push_back({"RET on an empty stack", c, 0});
  }
  {
    VmCode c;
    // The absolute jump to command 9 lies past both commands, so INC is skipped and the run still
    // reports success.
    c.op(Jmp, {I(256 + 9)}).op(Inc, {R(0)});
    cases.push_back({"jump past the end", c, 0});
  }
  for (Case& c : cases) {
    Machine m;
    m.vm.registers[0] = 0;
    m.vm.registers[7] = kMemorySize;
    EXPECT_TRUE(m.run(c.code)) << c.what;
    EXPECT_EQ(m.vm.registers[0], c.r0) << c.what;
    EXPECT_EQ(m.vm.registers[7], kMemorySize) << c.what;
  }
}

TEST(FilterVm, MemoryOperandsStayInsideTheMemory) {
  // Addresses wrap at the memory size; a word at the last address uses the
  // spare bytes (ASan would report a write outside).
  Machine m;
  // 0xFFFFFFF0 + 0x13 overflows 32 bits to 3, which the mask leaves at 3.
  m.vm.registers[2] = 0xFFFFFFF0u;
  // With R7 = 2, PUSH and PUSHA move the stack pointer below zero, and their addresses must wrap
  // rather than leave the memory.
  m.vm.registers[7] = 2;  // a stack pointer that wraps below zero
  VmCode code;
  code.op(Mov, {MRB(2, 0x13), I(0xA1B2C3D4)})  // (0xFFFFFFF0 + 0x13) & mask = 3
      .op(Mov, {M(0x3FFFF), I(0xDEADBEEF)})
      .op(Push, {I(1)})
      .op(Pusha)
      .op(Popa)
      .op(Mov, {M(0x7FFFF), I(0x55)}, true);  // masked to 0x3FFFF, one byte
  ASSERT_TRUE(m.run(code));
  EXPECT_EQ(m.word(3), 0xA1B2C3D4u);
  EXPECT_EQ(m.vm.mem()[0x3FFFF], 0x55);
}

TEST(FilterVm, StepLimitFailsTheRunAndDisablesTheCode) {
  // INC.b [0], then a jump to itself for ever. The first run increments and
  // fails; the code's first command becomes RET, so the second does nothing.
  VmCode code;
  // The jump to command 0 targets the JMP itself, so once INC has run once the loop spins until
  // the step limit stops it.
  code.opb(Inc, {M(0)}).op(Jmp, {I(0)});
  std::vector<byte> bytes = code.bytes();
  Machine m;
  m.vm.compileProgram(bytes.data(), uint32(bytes.size()), m.program);
  FilterProgram run;
  // Both runs use this one struct, which points at the commands compiled into m.program. The RET
  // written over the first command after the failed run is therefore what the second run finds.
  run.sharedCommands = m.program.commands.data();
  run.commandCount = m.program.commandCount;
  run.globalData.resize(kFixedGlobalSize);
  std::memset(run.globalData.data(), 0, kFixedGlobalSize);
  // A block length of 4 becomes outputSize even though the run fails, with outputPos left at 0.
  store32le(run.globalData.data() + kGlobalBlockLength, 4);
  m.vm.mem()[0] = 7;
  m.vm.runVmProgram(run);
  EXPECT_EQ(m.vm.mem()[0], 8);
  EXPECT_EQ(run.outputPos, 0u);
  EXPECT_EQ(run.outputSize, 4u);
  m.vm.runVmProgram(run);
  EXPECT_EQ(m.vm.mem()[0], 8);
}

TEST(FilterVm, OutputPastTheMemoryEndIsEmpty) {
  struct Case {
    uint32 pos, size, expectPos, expectSize;
  };
  // The cases imply a mask of 0x3FFFF and a memory end of 0x40000. 0x3FF00 + 0x100 reaches the end
  // exactly and is emptied, while 0x7FF00 and 0x40010 mask to 0x3FF00 and 0x10, which end at
  // 0x3FF10 and are kept.
  const Case cases[] = {
      {0x100, 0x200, 0x100, 0x200},
      {0x3FF00, 0x100, 0, 0},  // ends exactly at the memory end
      {0x3FF00, 0xFF, 0x3FF00, 0xFF},
      {0x7FF00, 0x40010, 0x3FF00, 0x10},  // both masked first
  };
  for (const Case& c : cases) {
    VmCode code;
    code.op(Mov, {M(kGlobalAreaStart + kGlobalOutputPos), I(c.pos)})
        .op(Mov, {M(kGlobalAreaStart + kGlobalBlockLength), I(c.size)});
    std::vector<byte> bytes = code.bytes();
    Machine m;
    m.vm.compileProgram(bytes.data(), uint32(bytes.size()), m.program);
    // The program writes the output position and length into the global area through MOVs, and
    // runVmProgram reads them back from there.
    m.program.globalData.resize(kFixedGlobalSize);
    m.vm.runVmProgram(m.program);
    EXPECT_EQ(m.program.outputPos, c.expectPos) << c.pos;
    EXPECT_EQ(m.program.outputSize, c.expectSize) << c.pos;
  }
}

TEST(FilterVm, StaticDataFollowsTheGlobalData) {
  VmCode code({0xAB, 0xCD});
  // Reading the byte at the fixed global size plus one yields 0xCD, the second static byte, which
  // shows the static data is placed right after the fixed globals.
  code.op(Movzx, {R(0), M(kGlobalAreaStart + kFixedGlobalSize + 1)});
  std::vector<byte> bytes = code.bytes();
  Machine m;
  m.vm.compileProgram(bytes.data(), uint32(bytes.size()), m.program);
  ASSERT_EQ(m.program.staticData.size(), 2u);
  m.program.globalData.resize(kFixedGlobalSize);
  std::memset(m.program.globalData.data(), 0, kFixedGlobalSize);
  m.vm.runVmProgram(m.program);
  EXPECT_EQ(m.vm.registers[0], 0xCDu);
}

}  // namespace
