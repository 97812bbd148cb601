// Test helpers for the filter machine: an assembler for its byte code and a
// writer of filter records, so tests spell programs and records out as
// commands and fields.
#pragma once

#include <initializer_list>
#include <vector>

#include "lz_stream_writer.h"
#include "unpack/filter_vm.h"

namespace unpack_test {

// Writes the variable-length numbers of byte code and records.
inline void putVmNumber(BitWriter& w, uint32 v) {
  if (v < 16) {
    w.put(0, 2);
    w.put(v, 4);
  } else if (v < 256) {
    w.put(1, 2);
    w.put(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    w.put(1, 2);
    w.put(0, 4);
    w.put(v & 0xFF, 8);
  } else if (v < 0x10000) {
    w.put(2, 2);
    w.put(v, 16);
  } else {
    w.put(3, 2);
    w.put(v >> 16, 16);
    w.put(v & 0xFFFF, 16);
  }
}

struct Opnd {
  enum Kind { Reg, Imm, Mem, MemReg, MemRegBase } kind;
  uint32 a = 0, b = 0;
};
inline Opnd R(int r) { return {Opnd::Reg, uint32(r)}; }
inline Opnd I(uint32 v) { return {Opnd::Imm, v}; }
inline Opnd M(uint32 address) { return {Opnd::Mem, address}; }
inline Opnd MR(int r) { return {Opnd::MemReg, uint32(r)}; }
inline Opnd MRB(int r, uint32 base) { return {Opnd::MemRegBase, uint32(r), base}; }

// Byte code: checksum byte, no static data unless given, then commands.
class VmCode {
 public:
  explicit VmCode(const std::vector<byte>& staticData = {}) {
    w.put(0, 8);
    if (staticData.empty()) {
      w.put(0, 1);
    } else {
      w.put(1, 1);
      putVmNumber(w, uint32(staticData.size() - 1));
      for (byte b : staticData) w.put(b, 8);
    }
  }

  // One command. Jump immediates are written as given (the raw encoded
  // value, before the compiler maps it to a command index).
  VmCode& op(int opcode, std::initializer_list<Opnd> operands = {}, bool byteMode = false) {
    if (opcode < 8) {
      w.put(uint32(opcode), 4);
    } else {
      w.put(uint32(opcode + 24), 6);
    }
    if (hasByteForm(opcode)) w.put(byteMode ? 1 : 0, 1);
    for (const Opnd& o : operands) operand(o, byteMode);
    return *this;
  }
  VmCode& opb(int opcode, std::initializer_list<Opnd> operands) { return op(opcode, operands, true); }

  // The finished code with its checksum byte.
  std::vector<byte> bytes() const {
    std::vector<byte> code = w.data;
    if (code.size() < 2) code.push_back(0);
    byte x = 0;
    for (size_t i = 1; i < code.size(); i++) x ^= code[i];
    code[0] = x;
    return code;
  }

 private:
  static bool hasByteForm(int op) {
    using namespace vm;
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
  void operand(const Opnd& o, bool byteMode) {
    switch (o.kind) {
      case Opnd::Reg:
        w.put(8 | o.a, 4);
        break;
      case Opnd::Imm:
        w.put(0, 2);
        if (byteMode) w.put(o.a & 0xFF, 8);
        else putVmNumber(w, o.a);
        break;
      case Opnd::MemReg:
        w.put(0x10 | o.a, 6);
        break;
      case Opnd::MemRegBase:
        w.put(0x30 | o.a, 7);
        putVmNumber(w, o.b);
        break;
      case Opnd::Mem:
        w.put(0x7, 4);
        putVmNumber(w, o.a);
        break;
    }
  }
  BitWriter w;
};

// The fields of one filter record.
struct FilterRecord {
  int index = -1;  // -1: no index field (the last index is used); else the number sent
  uint32 start = 0;
  bool plus258 = false;
  int64 length = -1;                              // -1: no length field
  std::vector<std::pair<int, uint32>> registers;  // register number, value
  std::vector<byte> code;                         // sent when not empty
  std::vector<byte> data;                         // sent when not empty
  bool forceData = false;                         // the data flag with the size given by dataSize
  uint32 dataSize = 0;

  // The record as it follows main symbol 257: first byte, length, body.
  std::vector<byte> bytes() const {
    BitWriter b;
    uint32 flags = 0;
    if (index >= 0) {
      flags |= 0x80;
      putVmNumber(b, uint32(index));
    }
    putVmNumber(b, start);
    if (plus258) flags |= 0x40;
    if (length >= 0) {
      flags |= 0x20;
      putVmNumber(b, uint32(length));
    }
    if (!registers.empty()) {
      flags |= 0x10;
      uint32 mask = 0;
      for (auto& r : registers) mask |= 1u << r.first;
      b.put(mask, 7);
      for (int k = 0; k < 7; k++) {
        for (auto& r : registers) {
          if (r.first == k) putVmNumber(b, r.second);
        }
      }
    }
    if (!code.empty()) {
      putVmNumber(b, uint32(code.size()));
      for (byte c : code) b.put(c, 8);
    }
    if (!data.empty() || forceData) {
      flags |= 0x08;
      putVmNumber(b, forceData ? dataSize : uint32(data.size()));
      for (byte c : data) b.put(c, 8);
    }
    b.alignToByte();
    return withHeader(flags, b.data);
  }

  static std::vector<byte> withHeader(uint32 flags, const std::vector<byte>& body) {
    std::vector<byte> out;
    size_t n = body.size();
    if (n >= 1 && n <= 6) {
      out.push_back(byte(flags | (n - 1)));
    } else if (n >= 7 && n <= 262) {
      out.push_back(byte(flags | 6));
      out.push_back(byte(n - 7));
    } else {
      out.push_back(byte(flags | 7));
      out.push_back(byte(n >> 8));
      out.push_back(byte(n));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

// Writes main symbol 257 and the record's bytes.
inline void putFilterRecord(LzStreamWriter& w, const std::vector<byte>& record) {
  w.putCode(w.mainCodes.at(lz::kFilterRecord));
  for (byte b : record) w.out.put(b, 8);
}

}  // namespace unpack_test
