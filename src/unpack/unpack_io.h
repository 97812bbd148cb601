// What a decoder needs from the data pipeline: packed bytes in, unpacked
// bytes out. DataIO implements it; decoder tests use a memory double.
#pragma once

#include "platform/defs.h"

class UnpackIO {
 public:
  virtual ~UnpackIO() = default;
  // Up to `count` packed bytes (count is a multiple of 16, at most 0x8000).
  // 0 or -1 means the input has ended.
  virtual int readPacked(byte* buffer, int count) = 0;
  // The entry's bytes, in order.
  virtual void writeUnpacked(const byte* buffer, size_t count) = 0;
};
