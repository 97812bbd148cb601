// The encoder's side of the LZ stream's symbol numbering: which slot a
// length or distance falls in. The alphabets, symbol numbers and slot tables
// themselves are the decoder's (unpack/lz_constants.h), so that encoder and
// decoder agree by construction; this adds the inverse lookups and the
// limits only the encoder chooses.
#pragma once

#include "platform/defs.h"
#include "unpack/lz_constants.h"

namespace vekpack::lz {

using namespace ::lz;

// The encoder never refers further back than kMaxDistance (one less than the
// window, so a position and the position one window back never share a slot
// in the match finder's cyclic arrays).
constexpr uint32 kMaxDistance = kWindowSize - 1;

// Shortest explicit match the stream can express at this distance.
constexpr uint32 minMatchLength(uint32 distance) { return kMinLongLength + lengthBonus(distance); }

// Slot of a coded length value 0..255.
uint32 lengthSlot(uint32 value);
// Slot of a distance 1..kWindowSize.
uint32 distSlot(uint32 distance);
// Slot of a short distance 1..256.
uint32 shortDistSlot(uint32 distance);

}  // namespace vekpack::lz
