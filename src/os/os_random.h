// The operating system's cryptographic random source, for the salts that
// vekpack writes into encrypted archives.
#pragma once

#include "platform/defs.h"

namespace os {

// Fills size bytes; false when the source fails (out is then unusable).
bool randomBytes(void* out, size_t size);

}  // namespace os
