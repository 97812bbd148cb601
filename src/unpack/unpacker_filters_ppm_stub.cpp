// Filter records inside PPMd blocks: not read yet, so such a record ends the
// entry's decoding like a filter record of an LZ block does.
#include "unpack/unpacker.h"

bool Unpacker::readFilterRecordPpm() { return false; }
