// The AES tables, computed at run time from the field arithmetic of GF(2^8)
// (polynomial 0x11B, generator 3) rather than stored in the program. They are
// process-wide and built once; a zero first S-box entry means "not yet".
//
// 32-bit table entries describe one state column with row 0 in the least
// significant byte, so a column is read from memory as a little-endian word.
#pragma once

#include "platform/defs.h"

struct AesTables {
  byte exp[256];  // exp[i] = 3^i
  byte log[256];  // log[exp[i]] = i (log[0] unused)
  byte roundConstants[10];
  byte sbox[256];
  byte inverseSbox[256];
  // inverseRound[r][x]: InvMixColumns of a column whose only non-zero byte,
  // in row r, is inverseSbox[x]. One inverse round is four lookups per column.
  uint32 inverseRound[4][256];
  // inverseMixKey[r][x]: InvMixColumns of a column holding only x in row r;
  // turns round keys into those of the equivalent inverse cipher.
  uint32 inverseMixKey[4][256];
};

// The tables, built on first use.
const AesTables& aesTables();

// Multiplication in GF(2^8) through the exponent and logarithm tables.
byte aesMultiply(const AesTables& t, byte a, byte b);

// The FIPS-197 key expansion of a 128-bit key: 44 words, word i being column
// i % 4 of round key i / 4 (row 0 in the least significant byte).
void aesExpandKey128(const byte key[16], uint32 words[44]);
