// The Windows module shows its windows to a person at the desktop. A silent
// run (which must never wait for anyone), a run driven by a script (its
// standard input is a file or a pipe) and a run where no window can be
// opened (no display) get the terminal front end instead, which answers
// what it cannot ask with Cancel.
#include <windows.h>

#include <new>

#include "os/os_shell.h"
#include "shell/frontend_select.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/terminal_frontend.h"
#include "shell/ui/window_frontend.h"

namespace {

bool inputIsRedirected() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(in);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace

Frontend& selectFrontend() {
  // The run parses the same command line again; parsing is repeatable.
  char commandLine[kNameSize * 8];
  os::getCommandLine(commandLine, sizeof(commandLine));
  parseCommandLine(commandLine);
  // Called once. The front end is made in static storage and never
  // destroyed: the process ends through ExitProcess, which takes the window
  // and the memory with it, so there is nothing to register for the exit.
  if (!sfx().silentSwitch && !inputIsRedirected() && WindowFrontend::windowsAvailable()) {
    alignas(WindowFrontend) static unsigned char window[sizeof(WindowFrontend)];
    return *new (window) WindowFrontend;
  }
  alignas(TerminalFrontend) static unsigned char terminal[sizeof(TerminalFrontend)];
  return *new (terminal) TerminalFrontend;
}
