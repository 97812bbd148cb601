// Random bytes from the system's generator (RtlGenRandom in advapi32, present
// since Windows XP).
#include "os/os_random.h"

#include <windows.h>
#include <ntsecapi.h>

namespace os {

bool randomBytes(void* out, size_t size) {
  byte* p = static_cast<byte*>(out);
  while (size > 0) {
    ULONG chunk = size > 0x10000 ? 0x10000 : ULONG(size);
    if (!RtlGenRandom(p, chunk)) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace os
