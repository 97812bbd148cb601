/*
 * Allocates the reader's whole input buffer, spare bytes included, zeroed once at construction,
 * and frees it on destruction.
 */
#include "unpack/bit_input.h"

#include <cstring>

#include "platform/memory.h"

BitInput::BitInput() {
  buffer = static_cast<byte*>(heapAlloc(kMaxInput + kSpareBytes));
  memset(buffer, 0, kMaxInput + kSpareBytes);
}

BitInput::~BitInput() { heapFree(buffer); }
