// The encoder's side of the x86 call/jump filter.
//
// Machine code calls and jumps with 32-bit operands relative to the next
// instruction (opcodes E8 and E9). The same target called from different
// places gets a different operand each time; turned into an absolute address
// it repeats, and the LZ stage finds it. The decoder's standard X86CallJump
// filter turns absolute operands back into relative ones; x86Encode here is
// its exact inverse, block by block.
//
// The decoder runs the filter natively when it recognises the filter's byte
// code by size and CRC-32; kX86CallJumpCode is byte code of that size and
// CRC, and also a working program for the filter machine that performs the
// same transform when interpreted.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/defs.h"

namespace vekpack::lz {

// Filter blocks are shorter than this: the decoder leaves longer ones alone.
constexpr uint32 kX86FilterLimit = 0x3C000;

// Byte code of the X86CallJump filter, checksum byte first.
constexpr size_t kX86CallJumpCodeSize = 57;
extern const byte kX86CallJumpCode[kX86CallJumpCodeSize];

// Turns the relative operands of E8/E9 instructions in `data` (a block of
// `size` bytes starting `offset` bytes into its entry) into the form the
// decoder's filter turns back. False (data unchanged) in the rare case that
// some operand has no such form at this offset; the block then goes
// unfiltered.
bool x86Encode(byte* data, size_t size, uint32 offset);

// Whether a block looks like x86 or x86-64 machine code: enough E8/E9 bytes
// followed by operands of near targets (top byte 00 or FF).
bool looksLikeX86(const byte* data, size_t size);

// The body of a filter record for a block `start` bytes after the decoder's
// write position (flags in the first byte, as main symbol 257 is followed
// by). `sendCode`: first use of filter index 0 in this solid group, which
// drops whatever filters the decoder held and carries the byte code;
// `sendLength`: the block length differs from the previous record's.
std::vector<byte> x86FilterRecord(uint32 start, uint32 length, bool sendCode, bool sendLength);

}  // namespace vekpack::lz
