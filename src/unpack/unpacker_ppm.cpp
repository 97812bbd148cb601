// PPMd blocks of the Unpacker: the block header goes to the model, and the
// decoded bytes are literals except after the block's escape byte, which
// introduces a control code:
//   0  a new block header follows (PPMd or LZ)
//   2  the entry ends (so does a damaged code, -1)
//   3  a filter record follows, its bytes decoded by the model
//   4  a match: three bytes of distance (most significant first) and one of
//      length, copying length + 32 bytes from distance + 2 back
//   5  a run: one byte of length, repeating the last byte length + 4 times
//   anything else: the escape byte itself is the literal.
// Matches here leave the LZ decoder's recent distances alone.
#include "unpack/unpacker.h"

void Unpacker::refillForPpm(void* self) { static_cast<Unpacker*>(self)->refillInput(); }

bool Unpacker::startPpmBlock() {
  ppm::PpmModel::Source source;
  source.input = &bitInput;
  source.refill = &Unpacker::refillForPpm;
  source.owner = this;
  return ppm.initBlock(source, ppmEscape);
}

int Unpacker::decodePpmSymbol() { return ppm.nextSymbol(); }

Unpacker::LoopEnd Unpacker::decodePpmBlock() {
  for (;;) {
    LoopEnd end;
    if (!startPass(end)) return end;
    int symbol = ppm.nextSymbol();
    if (symbol < 0) return LeaveLoop;
    if (symbol != ppmEscape) {
      window[writePos++] = byte(symbol);
      continue;
    }
    int code = ppm.nextSymbol();
    switch (code) {
      case 0:
        if (!readBlockHeader()) return LeaveLoop;
        if (blockType != PpmBlock) return BlockChanged;
        break;
      case 2:
      case -1:
        return LeaveLoop;
      case 3:
        if (!readFilterRecordPpm()) return LeaveLoop;
        break;
      case 4: {
        uint32 distance = 0;
        for (int i = 0; i < 3; i++) {
          int b = ppm.nextSymbol();
          if (b < 0) return LeaveLoop;
          distance = (distance << 8) | uint32(b);
        }
        int length = ppm.nextSymbol();
        if (length < 0) return LeaveLoop;
        copyMatch(uint32(length) + kPpmMatchBias, distance + 2);
        break;
      }
      case 5: {
        int length = ppm.nextSymbol();
        if (length < 0) return LeaveLoop;
        copyMatch(uint32(length) + kPpmRunBias, 1);
        break;
      }
      default:
        window[writePos++] = byte(symbol);
        break;
    }
  }
}
