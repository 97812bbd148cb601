// Process entry point of the module: the whole run is runSfx, which ends
// the process itself with the run's exit code.
#include "os/os_library.h"
#include "os/os_shell.h"
#include "shell/frontend_select.h"
#include "shell/sfx_main.h"

int main(int argc, char** argv) {
  // Before anything loads a library: a planted copy beside the installer
  // must never be found.
  os::restrictLibrarySearch();
  os::setProcessArguments(argc, argv);
  runSfx(selectFrontend());
}
