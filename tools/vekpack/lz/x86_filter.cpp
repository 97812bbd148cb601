// The encoder's side of the x86 call/jump filter (see x86_filter.h).
#include "vekpack/lz/x86_filter.h"

#include "platform/byte_order.h"
#include "vekpack/lz/bit_writer.h"

namespace vekpack::lz {

// A program for the filter machine (registers: R0 position, R1 operand,
// R2 its absolute position, R3 = 0x3C000 and R4 = block length at start,
// R6 = block offset in the entry):
//
//    0: CMP R4, R3            blocks of 0x3C000 bytes and more stay as they are
//    1: JAE 4
//    2: SUB R4, 4             last position whose operand fits in the block
//    3: JAE 5
//    4: RET
//    5: CMP R0, R4
//    6: JAE 4
//    7: MOV.b R1, [R0]
//    8: INC R0
//    9: AND.b R1, 0xFE        E8 or E9
//   10: CMP.b R1, 0xE8
//   11: JNZ 5
//   12: MOV R2, R0
//   13: ADD R2, R6            absolute position of the operand
//   14: MOV R1, [R0]
//   15: TEST R1, R1
//   16: JS 22
//   17: CMP.b [R0+3], 0       absolute target below 16 MiB: make it relative
//   18: JNZ 25
//   19: SUB R1, R2
//   20: MOV [R0], R1
//   21: JMP 25
//   22: ADD R1, R2            negative: the 16 MiB-shifted form of a relative one?
//   23: JS 25
//   24: INC.b [R0+3]
//   25: ADD R0, 4
//   26: JMP 5
//
// assembled with no static data and followed by six bytes that make its
// CRC-32 the one the decoder recognises: CRC-32 and the XOR checksum are both
// affine over GF(2) in the code's bits, so the 48 trailing bits were solved
// for by Gaussian elimination. They decode as commands after the final
// unconditional jump, which are never reached.
const byte kX86CallJumpCode[kX86CallJumpCodeSize] = {
    0x88, 0x0B, 0x2E, 0xA0, 0x33, 0x60, 0x25, 0x40, 0x57, 0x0A, 0x32, 0xA0, 0xE0, 0xCA, 0x0C, 0x88, 0xB2, 0x7F, 0x0E,
    0x4E, 0x85, 0x0A, 0x05, 0x41, 0x2B, 0x81, 0x28, 0x48, 0x99, 0x94, 0x18, 0x6C, 0x03, 0x00, 0x14, 0x1C, 0xD3, 0x40,
    0x42, 0x60, 0x04, 0x24, 0xD4, 0xA0, 0x4D, 0x60, 0x19, 0x20, 0x12, 0x01, 0xF3, 0xF5, 0xD8, 0x74, 0xEC, 0x00, 0x00,
};

namespace {

// What the decoder makes of operand `a` at absolute position `at`.
uint32 decodeOperand(uint32 a, uint32 at) {
  if (int32_t(a) < 0) return int32_t(a + at) >= 0 ? a + 0x1000000u : a;
  return a < 0x1000000u ? a - at : a;
}

// An operand the decoder turns into `v`: the absolute target when it lies
// below 16 MiB, its 16 MiB-shifted negative form just under it, or `v`
// itself when the decoder leaves it alone. False when none fits.
bool encodeOperand(uint32 v, uint32 at, uint32* out) {
  const uint32 candidates[3] = {v + at, v - 0x1000000u, v};
  for (uint32 e : candidates) {
    if (decodeOperand(e, at) == v) {
      *out = e;
      return true;
    }
  }
  return false;
}

// Walks the E8/E9 operands as the decoder does: after each opcode byte its
// four operand bytes are skipped, and none starts in the last four bytes.
template <class F>
void forEachOperand(const byte* data, size_t size, F f) {
  if (size < 5) return;
  for (size_t pos = 0; pos < size - 4;) {
    byte b = data[pos++];
    if ((b & 0xFE) != 0xE8) continue;
    if (!f(pos)) return;
    pos += 4;
  }
}

void putNumber(BitWriter& w, uint32 v) {
  if (v < 16) {
    w.write(0, 2);
    w.write(v, 4);
  } else if (v < 256) {
    w.write(1, 2);
    w.write(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    w.write(1, 2);
    w.write(0, 4);
    w.write(v & 0xFF, 8);
  } else if (v < 0x10000) {
    w.write(2, 2);
    w.write(v, 16);
  } else {
    w.write(3, 2);
    w.write(v, 32);
  }
}

}  // namespace

bool x86Encode(byte* data, size_t size, uint32 offset) {
  if (size >= kX86FilterLimit) return false;
  bool ok = true;
  forEachOperand(data, size, [&](size_t pos) {
    uint32 e;
    if (!encodeOperand(load32le(data + pos), uint32(pos) + offset, &e)) return ok = false;
    return true;
  });
  if (!ok) return false;
  forEachOperand(data, size, [&](size_t pos) {
    uint32 e = 0;
    encodeOperand(load32le(data + pos), uint32(pos) + offset, &e);
    store32le(data + pos, e);
    return true;
  });
  return true;
}

bool looksLikeX86(const byte* data, size_t size) {
  size_t near = 0;
  forEachOperand(data, size, [&](size_t pos) {
    byte top = data[pos + 3];
    near += top == 0 || top == 0xFF;
    return true;
  });
  // Code has a call or jump every few dozen bytes; other data a stray E8
  // with such an operand about once in 16 KiB.
  return near >= 16 && near * 1024 >= size * 3;
}

std::vector<byte> x86FilterRecord(uint32 start, uint32 length, bool sendCode, bool sendLength) {
  std::vector<byte> body;
  BitWriter w(body);
  uint32 flags = 0;
  if (sendCode) {
    flags |= 0x80;
    putNumber(w, 0);  // index number 0: drop every filter, define index 0
  }
  putNumber(w, start);
  if (sendLength) {
    flags |= 0x20;
    putNumber(w, length);
  }
  if (sendCode) {
    putNumber(w, uint32(kX86CallJumpCodeSize));
    for (byte b : kX86CallJumpCode) w.write(b, 8);
  }
  w.alignToByte();

  std::vector<byte> record;
  size_t n = body.size();
  if (n <= 6) {
    record.push_back(byte(flags | (n - 1)));
  } else if (n <= 255 + 7) {
    record.push_back(byte(flags | 6));
    record.push_back(byte(n - 7));
  } else {
    record.push_back(byte(flags | 7));
    record.push_back(byte(n >> 8));
    record.push_back(byte(n));
  }
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

}  // namespace vekpack::lz
