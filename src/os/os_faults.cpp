// The counters behind os_faults.h, shared by both halves of the seam.
#include "os/os_faults.h"

#include "os/os.h"

namespace os {

namespace {
// Per kind: 0 when not armed; otherwise the calls left until the failing
// one, which stays at 1 so that every later call fails too.
uint32 gCallsLeft[3] = {};
}  // namespace

void failFrom(Fault kind, uint32 n) { gCallsLeft[int(kind)] = n; }

void clearFaults() {
  for (uint32& left : gCallsLeft) left = 0;
}

bool faultDue(Fault kind) {
  uint32& left = gCallsLeft[int(kind)];
  if (left == 0) return false;
  if (left > 1) {
    left--;
    return false;
  }
  setLastError(kind == Fault::Allocation ? kErrorNotEnoughMemory : kErrorDiskFull);
  return true;
}

}  // namespace os
