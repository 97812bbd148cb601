// The terminal on POSIX: output converted to UTF-8, the terminal's width and
// styles, reading a line (without echo for passwords) and the break key
// (SIGINT). There are no message boxes or window messages.
#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "os/os_shell.h"
#include "os/posix_support.h"
#include "os/shell_support_posix.h"

namespace os {

using namespace shell;

namespace {

volatile sig_atomic_t gBreakRequested = 0;

void onInterrupt(int) { gBreakRequested = 1; }

}  // namespace

int messageBox(const char*, const char*, int) { return 0; }

void dispatchOneMessage() {}
void dropOneMessage() {}

bool hasTerminal() { return isatty(0) == 1 && isatty(1) == 1; }

bool hasOutput() { return true; }

// Asked for every progress step and log line; standard output does not
// change during a run, so it is probed once.
bool isTerminalOutput() {
  static const bool terminal = isatty(1) == 1;
  return terminal;
}

namespace {

void writeAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void writeOutput(const char* text, bool toError) {
  std::string s = ansiToUtf8(text);
  writeAll(toError ? 2 : 1, s.data(), s.size());
}

void writeOutputUtf8(const char* text, bool toError) { writeAll(toError ? 2 : 1, text, strlen(text)); }

int terminalColumns() {
  struct winsize size;
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = getenv("COLUMNS");
  int n = columns != nullptr ? atoi(columns) : 0;
  return n > 0 && n < 10000 ? n : 80;
}

bool terminalHasStyles() {
  const char* term = getenv("TERM");
  return isatty(1) == 1 && term != nullptr && term[0] != 0 && strcmp(term, "dumb") != 0;
}

bool readTerminalLine(char* out, int size, bool echo) {
  if (size > 0) out[0] = 0;
  struct termios saved;
  bool restore = false;
  if (!echo && tcgetattr(0, &saved) == 0) {
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    restore = tcsetattr(0, TCSAFLUSH, &quiet) == 0;
  }
  // Room enough that a typed password is not copied by regrowing; the
  // buffer is wiped before it goes.
  std::string line;
  line.reserve(4096);
  bool ok = true;
  for (;;) {
    char c;
    ssize_t n = read(0, &c, 1);
    if (n < 0 || gBreakRequested) {
      ok = false;  // interrupted: a break request
      break;
    }
    if (n == 0) {
      ok = !line.empty();
      break;
    }
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  if (restore) tcsetattr(0, TCSAFLUSH, &saved);
  utf8ToAnsi(line.c_str(), out, size);
  wipeMemory(line.data(), line.capacity());
  return ok;
}

void watchBreakKey() {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a prompt waiting for input returns at once
  sigaction(SIGINT, &sa, nullptr);
}

bool takeBreakRequest() {
  bool requested = gBreakRequested != 0;
  gBreakRequested = 0;
  return requested;
}

}  // namespace os
