// The process-wide shell state.
#include "shell/sfx_shell.h"

#include <cstring>

#include "platform/memory.h"

namespace {
SfxShell gShell;
}

SfxShell& sfx() { return gShell; }

void resetSfxShell() {
  // Frees the owned buffers first, since the zeroing below would otherwise drop their pointers.
  heapFree(gShell.scriptText);
  heapFree(gShell.introText);
  heapFree(gShell.licenseText);
  // Zeroing leaves the pointers null, the strings empty and the enums at SilentOff and CancelNone.
  memset(&gShell, 0, sizeof(gShell));
}
