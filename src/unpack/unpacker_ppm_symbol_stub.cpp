// Stand-in for the PPMd model's symbol source until PPMd blocks are decoded:
// no PPMd block is ever started, so nothing asks for a symbol; if anything
// did, it would see damaged data.
#include "unpack/unpacker.h"

int Unpacker::decodePpmSymbol() { return -1; }
