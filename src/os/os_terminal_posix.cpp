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

// Paths removed when a signal ends the process: a slot is switched off while
// its text changes, so the handler never reads half a path.
char gCleanupPaths[kInterruptPaths][4096];
volatile sig_atomic_t gCleanupSet[kInterruptPaths];
bool gCleanupHandlers = false;

void onEndingSignal(int signal) {
  for (int i = 0; i < kInterruptPaths; i++)
    if (gCleanupSet[i]) unlink(gCleanupPaths[i]);
  // The handler was reset to the default on entry (SA_RESETHAND): the signal
  // raised again, delivered once the handler returns, ends the process as
  // it would have ended without one.
  raise(signal);
}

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

// Standard output into a file or pipe waits here: a silent run writes a
// log line per file, and a write per line would be one system call in five
// of a many-file install.
constexpr size_t kPendingSize = 8192;
char gPending[kPendingSize];
size_t gPendingSize = 0;
// tickCount when the oldest pending byte arrived.
uint32 gPendingSince = 0;
bool gFlushAtExit = false;

void flushAtExit() { flushOutput(); }

// Makes room for at least one character's UTF-8 form (3 bytes); the first
// byte of an empty buffer starts the clock.
void makePendingRoom() {
  if (gPendingSize + 3 > kPendingSize) flushOutput();
  if (gPendingSize == 0) gPendingSince = tickCount();
  if (!gFlushAtExit) {
    gFlushAtExit = true;
    atexit(flushAtExit);
  }
}

}  // namespace

void flushOutput(bool onlyIfDue) {
  if (gPendingSize == 0) return;
  if (onlyIfDue && tickCount() - gPendingSince < kOutputDelay) return;
  size_t size = gPendingSize;
  gPendingSize = 0;
  writeAll(1, gPending, size);
}

void writeOutput(const char* text, bool toError) {
  if (toError || isTerminalOutput()) {
    flushOutput();
    std::string s = ansiToUtf8(text);
    writeAll(toError ? 2 : 1, s.data(), s.size());
    return;
  }
  // The UTF-8 form, straight into the pending output.
  const byte* p = reinterpret_cast<const byte*>(text);
  while (*p != 0) {
    makePendingRoom();
    char* out = gPending + gPendingSize;
    char* const last = gPending + kPendingSize - 3;
    for (; *p != 0 && out <= last; p++) {
      uint32 u = *p < 0x80 ? *p : posix::ansiToUnicode(*p);
      if (u < 0x80) {
        *out++ = static_cast<char>(u);
      } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
      } else {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    gPendingSize = size_t(out - gPending);
  }
}

void writeOutputUtf8(const char* text, bool toError) {
  flushOutput();
  writeAll(toError ? 2 : 1, text, strlen(text));
}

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
  flushOutput();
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

void removeOnInterrupt(int slot, const char* utf8Path) {
  if (slot < 0 || slot >= kInterruptPaths) return;
  gCleanupSet[slot] = 0;
  size_t length = strlen(utf8Path);
  if (length == 0 || length >= sizeof(gCleanupPaths[slot])) return;
  memcpy(gCleanupPaths[slot], utf8Path, length + 1);
  gCleanupSet[slot] = 1;
  if (gCleanupHandlers) return;
  gCleanupHandlers = true;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onEndingSignal;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(signal, &sa, nullptr);
  }
}

bool interruptRequested() { return false; }

bool takeBreakRequest() {
  bool requested = gBreakRequested != 0;
  gBreakRequested = 0;
  return requested;
}

}  // namespace os
