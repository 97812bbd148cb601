// Tokens: what the parser decides and the block coder writes, one literal or
// one match each, and the copy of the decoder's match state (recent
// distances, last match) that decides which match kinds are possible.
#pragma once

#include "platform/defs.h"
#include "vekpack/lz/lz_symbols.h"

namespace vekpack::lz {

enum class TokenKind : byte {
  Literal,     // value: the byte
  Match,       // explicit length and distance
  RepMatch,    // recent distance `rep` with a new length
  ShortMatch,  // two bytes at a distance of 1..256
  RepeatLast,  // the last match's length and distance again
  Filter,      // main symbol 257: a filter record follows (as RawByte tokens)
  RawByte,     // length: eight bits written as they are, outside any code
};

// How an explicit match with a long distance (slot above 9) sends its low
// four distance bits. Set by the block coder just before counting symbols.
enum LowBits : byte {
  LowBitsCoded = 0,      // a low-distance code 0..15
  LowBitsRepeatNow = 1,  // code 16: reuse the last low bits here and for the next 15
  LowBitsImplied = 2,    // inside a repeat run: no code at all
};

struct Token {
  uint32 distance;  // Match, ShortMatch (RepMatch and RepeatLast: filled for checks)
  uint16 length;    // matches: bytes copied; literals: the byte value
  TokenKind kind;
  byte aux;  // RepMatch: index 0..3; Match: LowBits

  static Token literal(byte value) { return {0, value, TokenKind::Literal, 0}; }
};

// The decoder's match state, advanced token by token exactly as it does.
struct MatchState {
  uint32 recent[4] = {0, 0, 0, 0};  // newest first; 0 = never set
  uint32 lastLength = 0;            // 0: repeat-last would copy nothing

  void push(uint32 distance, uint32 length) {
    recent[3] = recent[2];
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = distance;
    lastLength = length;
  }
  void useRecent(int k, uint32 length) {
    uint32 d = recent[k];
    for (int i = k; i > 0; i--) recent[i] = recent[i - 1];
    recent[0] = d;
    lastLength = length;
  }
  void apply(const Token& t) {
    switch (t.kind) {
      case TokenKind::Literal:
      case TokenKind::RepeatLast:
      case TokenKind::Filter:
      case TokenKind::RawByte:
        break;
      case TokenKind::Match:
      case TokenKind::ShortMatch:
        push(t.distance, t.length);
        break;
      case TokenKind::RepMatch:
        useRecent(t.aux, t.length);
        break;
    }
  }
};

}  // namespace vekpack::lz
