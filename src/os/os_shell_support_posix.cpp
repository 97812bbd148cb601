// The helpers of shell_support_posix.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/posix_support.h"
#include "os/shell_support_posix.h"

namespace os {
namespace shell {

std::string ansiToUtf8(const char* s) {
  std::string out;
  // Each byte is mapped through the ANSI code page to a code point and written as one to three
  // UTF-8 bytes; for example 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6) and then 0xA9 (0x80 | 0x29).
  for (; *s != 0; s++) {
    uint32 u = posix::ansiToUnicode(static_cast<byte>(*s));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Returns false when size is not positive or the text is cut; out is zero-terminated whenever size
// is positive.
bool utf8ToAnsi(const char* s, char* out, int size) {
  if (size <= 0) return false;
  int n = 0;
  const byte* p = reinterpret_cast<const byte*>(s);
  while (*p != 0) {
    uint32 u = *p++;
    int extra = 0;
    // The lead byte sets how many continuation bytes follow and keeps only its payload bits, while
    // a stray continuation byte becomes '?'; E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    if (u >= 0xF0 && u <= 0xF7) {
      u &= 0x07;
      extra = 3;
    } else if (u >= 0xE0) {
      u &= 0x0F;
      extra = 2;
    } else if (u >= 0xC0) {
      u &= 0x1F;
      extra = 1;
    } else if (u >= 0x80) {
      u = '?';
    }
    for (; extra > 0; extra--) {
      // A byte that is not a continuation ends the sequence as '?' without being consumed, so it
      // is read again as the next lead byte.
      if ((*p & 0xC0) != 0x80) {
        u = '?';
        break;
      }
      u = (u << 6) | (*p++ & 0x3F);
    }
    byte c;
    // Code points the ANSI code page cannot hold also become '?'.
    if (!posix::unicodeToAnsi(u, &c)) c = '?';
    if (n >= size - 1) {
      out[n] = 0;
      return false;
    }
    out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  return true;
}

bool copyText(const std::string& s, char* out, int size) {
  if (size <= 0) return false;
  // For example, "hello" with size 5 does not fit, so "hell" is copied and false returned.
  bool fits = s.size() < static_cast<size_t>(size);
  size_t n = fits ? s.size() : static_cast<size_t>(size) - 1;
  memcpy(out, s.data(), n);
  out[n] = 0;
  return fits;
}

std::string nativePath(const char* name) {
  posix::Path path;
  posix::pathFromAnsi(name, path);
  return path.ok ? std::string(path.text) : std::string();
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = getenv(name);
  // A variable set to an empty value counts as unset.
  return value != nullptr && *value != 0 ? std::string(value) : fallback;
}

std::string homeFolder() { return envOr("HOME", "/"); }
std::string configHome() { return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config"); }
std::string dataHome() { return envOr("XDG_DATA_HOME", homeFolder() + "/.local/share"); }

void makeFolders(const std::string& path) {
  // Each prefix that ends at a slash is created, and then the whole path; errors such as an
  // existing folder are ignored. "/a/b" makes "/a" and then "/a/b".
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

bool writeWholeFile(const std::string& path, const std::string& data, mode_t mode) {
  // The target is replaced by rename only after every byte is written and the file closed; on
  // failure the temporary file is removed.
  std::string temp = path + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == data.size() && close(fd) == 0;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// Appends to data without clearing it; true means only that the file could be opened.
bool readWholeFile(const std::string& path, std::string& data) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Blanks split outside double quotes, and the quotes toggle quoting and are dropped: a "b c" ""
// gives a, b c and an empty argument, because a quote alone marks an argument.
std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool quoting = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoting = !quoting;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoting) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

}  // namespace shell
}  // namespace os
