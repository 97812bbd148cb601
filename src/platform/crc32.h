// Reflected CRC-32 (polynomial 0xEDB88320). No complement of its own: start
// from 0xFFFFFFFF and complement the result to compare with a stored CRC.
#pragma once

#include "platform/defs.h"

uint32 crc32(uint32 crc, const void* data, size_t size);

// The same, with the carry-less multiplication path switched off when
// `allowClmul` is false (for tests that compare both paths).
uint32 crc32Portable(uint32 crc, const void* data, size_t size, bool allowClmul);
