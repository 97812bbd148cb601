// The process on POSIX: the command line as Windows would give it, the
// module path, the environment, the temporary and current folders, and the
// fixed answers of a system that is not Windows.
#include <errno.h>
#include <time.h>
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

int gArgc = 0;
char** gArgv = nullptr;

}  // namespace

void setProcessArguments(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
}

void getCommandLine(char* out, int size) {
  // The program name in double quotes, as a Windows shell passes it, then
  // the arguments; those holding spaces go in double quotes.
  std::string line;
  for (int i = 0; i < gArgc; i++) {
    std::string arg = gArgv[i];
    if (i > 0) line += ' ';
    if (i == 0 || arg.empty() || arg.find_first_of(" \t") != std::string::npos) line += '"' + arg + '"';
    else line += arg;
  }
  utf8ToAnsi(line.c_str(), out, size);
}

bool getModulePath(char* out, int size) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) {
    if (size > 0) out[0] = 0;
    return false;
  }
  buf[n] = 0;
  return utf8ToAnsi(buf, out, size);
}

char pathSeparator() { return '/'; }

bool isWindows() { return false; }

bool hasDialogResource(const char*) { return false; }

bool loadStringResource(int, char* out, int size) {
  if (size > 0) out[0] = 0;
  return false;
}

char thousandsSeparator() { return ','; }

bool setEnvironmentVariable(const char* name, const char* value) {
  if (value == nullptr) return unsetenv(ansiToUtf8(name).c_str()) == 0;
  return setenv(ansiToUtf8(name).c_str(), ansiToUtf8(value).c_str(), 1) == 0;
}

bool getEnvironmentVariable(const char* name, char* out, int size) {
  const char* value = getenv(ansiToUtf8(name).c_str());
  if (value == nullptr) {
    if (size > 0) out[0] = 0;
    return false;
  }
  return utf8ToAnsi(value, out, size);
}

void expandEnvironment(const char* src, char* out, int size) {
  std::string result;
  const char* p = src;
  while (*p != 0) {
    const char* close = *p == '%' ? strchr(p + 1, '%') : nullptr;
    if (close == nullptr) {
      result += *p++;
      continue;
    }
    std::string name(p + 1, close);
    const char* value = name.empty() ? nullptr : getenv(ansiToUtf8(name.c_str()).c_str());
    if (value == nullptr) {
      // Not a variable: the '%' and the name stay; the closing '%' may open
      // the next reference.
      result += '%';
      result += name;
      p = close;
      continue;
    }
    char converted[4096];
    utf8ToAnsi(value, converted, sizeof(converted));
    result += converted;
    p = close + 1;
  }
  copyText(result, out, size);
}

bool getTempFolder(char* out, int size) {
  std::string folder = envOr("TMPDIR", "/tmp");
  if (folder.back() != '/') folder += '/';
  return utf8ToAnsi(folder.c_str(), out, size);
}

bool createPrivateTempFolder(const char* prefix, char* out, int size) {
  if (size > 0) out[0] = 0;
  char base[kNameSize];
  if (!getTempFolder(base, sizeof(base))) return false;
  // mkdtemp makes the folder with mode 0700 under a fresh random name and
  // fails rather than take a name that exists in any form.
  std::string pattern = nativePath(base);
  if (pattern.empty()) return false;
  pattern += prefix;
  pattern += "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    posix::setLastErrorFromErrno();
    return false;
  }
  if (!utf8ToAnsi(pattern.c_str(), out, size)) {
    rmdir(pattern.c_str());
    if (size > 0) out[0] = 0;
    return false;
  }
  return true;
}

bool getCurrentFolder(char* out, int size) {
  char buf[4096];
  if (getcwd(buf, sizeof(buf)) == nullptr) {
    posix::setLastErrorFromErrno();
    if (size > 0) out[0] = 0;
    return false;
  }
  return utf8ToAnsi(buf, out, size);
}

bool setCurrentFolder(const char* path) {
  std::string native = nativePath(path);
  if (native.empty() || chdir(native.c_str()) != 0) {
    posix::setLastErrorFromErrno();
    return false;
  }
  return true;
}

void sleep(uint32 milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool isNt4() { return false; }

}  // namespace os
