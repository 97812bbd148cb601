// Process entry point of the module: the whole run is runSfx, which ends
// the process itself with the run's exit code.
#include "os/os_shell.h"
#include "shell/sfx_main.h"
#include "shell/terminal_frontend.h"

int main(int argc, char** argv) {
  os::setProcessArguments(argc, argv);
  static TerminalFrontend frontend;
  runSfx(frontend);
}
