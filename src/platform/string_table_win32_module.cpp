// The Windows module's texts by id come from its string-table resource, which
// every such module carries: the copy built into the libraries
// (string_table.cpp, for the portable module, vekpack and the tests) would be
// the same texts a second time. A test compares the two tables under Wine.
#include "os/os_shell.h"
#include "platform/string_table.h"

const char* builtinText(int id) {
  // Callers keep a text for a line or two at most (the default hooks'
  // loadText hands it on, as the shell's own rotating buffers do).
  static char buffers[4][512];
  static int next = 0;
  char* buffer = buffers[next];
  next = (next + 1) % 4;
  os::loadStringResource(id, buffer, sizeof(buffers[0]));
  return buffer;
}
