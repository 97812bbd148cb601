// The Windows module shows its windows, except in a silent run (which must
// never wait for anyone) and where none can be opened.
#include "os/os_shell.h"
#include "shell/frontend_select.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/terminal_frontend.h"
#include "shell/ui/window_frontend.h"

Frontend& selectFrontend() {
  // The run parses the same command line again; parsing is repeatable.
  char commandLine[kNameSize * 8];
  os::getCommandLine(commandLine, sizeof(commandLine));
  parseCommandLine(commandLine);
  if (!sfx().silentSwitch && WindowFrontend::windowsAvailable()) {
    static WindowFrontend window;
    return window;
  }
  static TerminalFrontend terminal;
  return terminal;
}
