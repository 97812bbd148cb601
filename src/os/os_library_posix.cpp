// POSIX half of the library calls: the module loads no libraries here.
#include "os/os_library.h"

namespace os {

void restrictLibrarySearch() {}

void* loadSystemLibrary(const char*) { return nullptr; }

}  // namespace os
