// Failures on request, for tests: from a chosen call on, the seam's file
// writes and creations fail as on a full disk and its heap requests as when
// memory runs out, so that the handling of those failures is tested on every
// system (natively, under Wine, under an emulator) without filling a disk or
// the memory. Nothing in the module arms them; unarmed, each of those calls
// costs one test of a counter.
#pragma once

#include "platform/defs.h"

namespace os {

enum class Fault {
  Write,       // writeFile: nothing written, kErrorDiskFull
  Create,      // createFile*, createNewFile*: no file, kErrorDiskFull
  Allocation,  // heapAlloc, heapRealloc, zeroedAlloc: null, kErrorNotEnoughMemory
};

// The `n`-th call of the kind from now on (1: the next one) fails, and so
// does every later one, as a full disk stays full. 0 disarms the kind.
void failFrom(Fault kind, uint32 n);
void clearFaults();

// For the seam's implementations: whether this call is to fail. If so, the
// last error is set to what the system reports for such a failure.
bool faultDue(Fault kind);

}  // namespace os
