// The portable build talks to its user through the terminal.
#include "shell/frontend_select.h"

#include "shell/terminal_frontend.h"

Frontend& selectFrontend() {
  static TerminalFrontend frontend;
  return frontend;
}
