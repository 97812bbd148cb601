// Standard filters: native implementations of the seven common filter
// programs (x86 call and jump targets, IA-64 branches, delta-coded channels,
// 24-bit images, 8-bit audio, capital letters in text). Their byte code is
// recognised when it is compiled and runs as one STANDARD command.
//
// Each works on the block loaded at address 0 of the machine's memory, takes
// its parameters from the registers (R4 the block length, R6 the block's
// offset in the entry, R0/R1 per filter) and leaves its output in place or
// right after the block, naming it through the global-area words 0x3C01C
// (size) and 0x3C020 (position). Whatever the registers say, every read and
// write stays inside the memory.
#pragma once

#include "platform/defs.h"

namespace vm {

class FilterVM;

// Runs standard filter `number` (StandardFilter); other numbers do nothing.
void runStandardFilter(FilterVM& machine, uint32 number);

// The x86 transform on `data` as the decoder applies it (calls only, or
// calls and jumps), with `offset` the data's position in the entry. Exposed
// for the encoder's tests of its inverse.
void x86Decode(byte* data, int32_t size, uint32 offset, bool jumpsToo);

}  // namespace vm
