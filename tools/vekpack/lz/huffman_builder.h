// Huffman code construction for the encoder: optimal code lengths under a
// length limit, and the canonical codes the decoder derives from lengths
// (codes handed out by increasing length, by symbol value within a length,
// starting from all-zero bits).
#pragma once

#include "platform/defs.h"

namespace vekpack::lz {

// Fills lengths[0..count) with code lengths for the frequencies, none longer
// than maxLength, minimising the total coded size (package-merge). Symbols
// with frequency 0 get length 0. A single used symbol gets length 1, so that
// it still has a one-bit code. count is at most 512.
void buildCodeLengths(const uint32* freqs, int count, int maxLength, byte* lengths);

// Fills codes[0..count) with the canonical code of each symbol from its length
// (lengths 0..15; 0 means no code). codes[i] holds lengths[i] significant bits.
void buildCanonicalCodes(const byte* lengths, int count, uint16* codes);

// Bits needed to code the frequencies with these lengths (no extra bits).
// Returns UINT64_MAX when a used symbol has no code.
uint64 codedBits(const uint32* freqs, const byte* lengths, int count);

}  // namespace vekpack::lz
