// PPMd blocks of the Unpacker. The context-model decoder is not part of the
// module yet: a PPMd block header ends the entry's decoding, so its output
// stops there and the caller's size and CRC check reports the entry.
#include "unpack/unpacker.h"

bool Unpacker::startPpmBlock() { return false; }

// Only reached when a solid entry continues a stream whose last block was a
// PPMd block that could not be started.
Unpacker::LoopEnd Unpacker::decodePpmBlock() { return LeaveLoop; }
