// Standard filters (see standard_filters.h). Sizes and positions are signed
// 32-bit values as the programs they replace treat them; parameters that
// would address outside the memory leave the block unfiltered.
#include "unpack/standard_filters.h"

#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "unpack/filter_vm.h"

namespace vm {

namespace {

constexpr int32_t kInPlaceLimit = 0x3C000;  // X86Call, X86CallJump, Ia64Branch
constexpr int32_t kCopyLimit = 0x1E000;     // Delta, Rgb, Audio, Capitals: output follows the block

byte* global(FilterVM& m, uint32 offset) { return m.mem() + kGlobalAreaStart + offset; }

void ia64(byte* mem, int32_t size, uint32 offset) {
  static constexpr byte kSlotMask[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  if (size >= kInPlaceLimit || size < 22) return;
  uint32 bundle = offset >> 4;
  for (int32_t pos = 0; pos < size - 21; pos += 16, bundle++) {
    int t = (mem[pos] & 0x1F) - 16;
    if (t < 0 || kSlotMask[t] == 0) continue;
    byte* p = mem + pos;
    for (int i = 0; i < 3; i++) {
      if (!(kSlotMask[t] >> i & 1)) continue;
      uint32 s = 41 * i + 5;
      uint32 opBit = s + 37;
      if (((load32le(p + opBit / 8) >> (opBit & 7)) & 0xF) != 5) continue;
      uint32 vBit = s + 13;
      byte* w = p + vBit / 8;
      uint32 word = load32le(w);
      uint32 shift = vBit & 7;
      uint32 v = (word >> shift) & 0xFFFFF;
      v = (v - bundle) & 0xFFFFF;
      word = (word & ~(0xFFFFFu << shift)) | (v << shift);
      store32le(w, word);
    }
  }
}

void delta(byte* mem, int32_t size, int32_t channels) {
  if (size >= kCopyLimit) return;
  int32_t src = 0;
  // Channels beyond the block write nothing; stopping there also keeps a
  // huge channel count from spinning.
  for (int32_t ch = 0; ch < channels && ch < size; ch++) {
    byte prev = 0;
    for (int64 dst = int64(size) + ch; dst < 2 * int64(size); dst += channels) {
      prev = byte(prev - mem[src++]);
      mem[dst] = prev;
    }
  }
}

void rgb(byte* mem, int32_t size, int32_t r0, int32_t posR) {
  if (size >= kCopyLimit) return;
  int64 width = int64(r0) - 3;
  // A negative width would look at neighbours that are not decoded yet, up
  // to anywhere in memory.
  if (width < 0) return;
  byte* out = mem + size;
  int32_t src = 0;
  for (int32_t ch = 0; ch < 3; ch++) {
    uint32 prev = 0;
    for (int32_t i = ch; i < size; i += 3) {
      int64 up = i - width;
      uint32 pred = prev;
      if (up >= 3) {
        int u = out[up], ul = out[up - 3];
        int p = int(prev) + u - ul;
        int pa = std::abs(p - int(prev)), pb = std::abs(p - u), pc = std::abs(p - ul);
        if (pa <= pb && pa <= pc) pred = prev;
        else if (pb <= pc) pred = uint32(u);
        else pred = uint32(ul);
      }
      prev = (pred - mem[src++]) & 0xFF;
      out[i] = byte(prev);
    }
  }
  if (posR < 0 || size < 3) return;
  for (int32_t i = posR; i < size - 2; i += 3) {
    byte g = out[i + 1];
    out[i] = byte(out[i] + g);
    out[i + 2] = byte(out[i + 2] + g);
  }
}

void audio(byte* mem, int32_t size, int32_t channels) {
  if (size >= kCopyLimit) return;
  byte* out = mem + size;
  int32_t src = 0;
  for (int32_t ch = 0; ch < channels && ch < size; ch++) {
    uint32 prevByte = 0;
    int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32 dif[7] = {};
    for (int64 i = ch, n = 0; i < size; i += channels, n++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      uint32 pred = 8 * prevByte + uint32(k1 * d1) + uint32(k2 * d2) + uint32(k3 * d3);
      pred = (pred >> 3) & 0xFF;
      uint32 cur = mem[src++];
      uint32 b = (pred - cur) & 0xFF;
      out[i] = byte(b);
      prevDelta = int8_t(byte(b - prevByte));
      prevByte = b;
      int32_t d = int32_t(int8_t(byte(cur))) * 8;
      dif[0] += uint32(std::abs(d));
      dif[1] += uint32(std::abs(d - d1));
      dif[2] += uint32(std::abs(d + d1));
      dif[3] += uint32(std::abs(d - d2));
      dif[4] += uint32(std::abs(d + d2));
      dif[5] += uint32(std::abs(d - d3));
      dif[6] += uint32(std::abs(d + d3));
      if ((n & 0x1F) == 0) {
        uint32 least = dif[0];
        int best = 0;
        for (int j = 1; j < 7; j++) {
          if (dif[j] < least) {
            least = dif[j];
            best = j;
          }
        }
        for (uint32& v : dif) v = 0;
        switch (best) {
          case 1:
            if (k1 >= -16) k1--;
            break;
          case 2:
            if (k1 < 16) k1++;
            break;
          case 3:
            if (k2 >= -16) k2--;
            break;
          case 4:
            if (k2 < 16) k2++;
            break;
          case 5:
            if (k3 >= -16) k3--;
            break;
          case 6:
            if (k3 < 16) k3++;
            break;
          default:
            break;
        }
      }
    }
  }
}

void capitals(FilterVM& m, int32_t size) {
  if (size >= kCopyLimit) return;
  byte* mem = m.mem();
  int32_t src = 0, dst = size;
  while (src < size) {
    byte v = mem[src++];
    if (v == 2) {
      v = mem[src++];
      if (v != 2) v = byte(v - 32);
    }
    mem[dst++] = v;
  }
  store32le(global(m, kGlobalBlockLength), uint32(dst - size));
  store32le(global(m, kGlobalOutputPos), uint32(size));
}

}  // namespace

void x86Decode(byte* data, int32_t size, uint32 offset, bool jumpsToo) {
  if (size >= kInPlaceLimit || size < 5) return;
  // E8 only, or E8 and E9 alike.
  const byte opcodeMask = jumpsToo ? 0xFE : 0xFF;
  const uint64 lanes = 0x0101010101010101ull;
  const int32_t end = size - 4;
  for (int32_t pos = 0; pos < end;) {
    // Most bytes are no opcode of interest: step over eight at a time while
    // none of them is one (a lane of the masked word equal to E8 is zero
    // after the XOR; the test may also stop at a lane above such a zero,
    // which the byte test below then passes over).
    while (pos + 8 <= end) {
      uint64 w;
      memcpy(&w, data + pos, 8);
      uint64 x = (w & (lanes * opcodeMask)) ^ (lanes * 0xE8);
      if (((x - lanes) & ~x & (lanes * 0x80)) != 0) break;
      pos += 8;
    }
    if (pos >= end) break;
    byte b = data[pos++];
    if ((b & opcodeMask) != 0xE8) continue;
    int32_t at = int32_t(uint32(pos) + offset);
    int32_t a = int32_t(load32le(data + pos));
    if (a < 0) {
      if (int32_t(uint32(a) + uint32(at)) >= 0) store32le(data + pos, uint32(a) + 0x1000000u);
    } else if (a < 0x1000000) {
      store32le(data + pos, uint32(a) - uint32(at));
    }
    pos += 4;
  }
}

void runStandardFilter(FilterVM& m, uint32 number) {
  byte* mem = m.mem();
  int32_t size = int32_t(m.registers[4]);
  switch (number) {
    case X86Call:
    case X86CallJump:
      x86Decode(mem, size, m.registers[6], number == X86CallJump);
      break;
    case Ia64Branch:
      ia64(mem, size, m.registers[6]);
      break;
    case Delta:
      store32le(global(m, kGlobalOutputPos), uint32(size));
      delta(mem, size, int32_t(m.registers[0]));
      break;
    case Rgb:
      store32le(global(m, kGlobalOutputPos), uint32(size));
      rgb(mem, size, int32_t(m.registers[0]), int32_t(m.registers[1]));
      break;
    case Audio:
      store32le(global(m, kGlobalOutputPos), uint32(size));
      audio(mem, size, int32_t(m.registers[0]));
      break;
    case Capitals:
      capitals(m, size);
      break;
    default:
      break;
  }
}

}  // namespace vm
