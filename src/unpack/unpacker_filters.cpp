// Filter records of the Unpacker. The filter machine is not part of the
// module yet: a filter record ends the entry's decoding (everything decoded
// before it is still written), and the caller's CRC check reports the entry.
// With no record ever accepted there are no filter codes and no pending runs.
#include "unpack/unpacker.h"

bool Unpacker::readFilterRecord() { return false; }

void Unpacker::resetFilters() {}

bool Unpacker::writeFilteredBlocks(uint32& border) { return true; }
