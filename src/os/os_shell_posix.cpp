// The POSIX half of the shell's OS seam: the equivalents listed in
// os_shell.h. Narrow text is Windows-1252 inside the system and UTF-8
// outside it (file names, the environment, the terminal), so every value
// that crosses is converted here.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/os_shell.h"
#include "os/posix_support.h"

// posix_spawn hands this environment to children, so variables changed through
// setEnvironmentVariable reach every program started here.
extern char** environ;

namespace os {

namespace {

// Set only by setProcessArguments; the pointers are kept as given, so argv must outlive every
// getCommandLine call, and before that call the command line is empty.
int gArgc = 0;
char** gArgv = nullptr;
// Written only by onInterrupt inside the SIGINT handler, hence volatile sig_atomic_t;
// readTerminalLine stops on it and takeBreakRequest clears it.
volatile sig_atomic_t gBreakRequested = 0;

// --- text between Windows-1252 and UTF-8 ---

std::string ansiToUtf8(const char* s) {
  // Each Windows-1252 byte goes through its Unicode value and is encoded in one to three UTF-8
  // bytes; for example 0xE9 is U+00E9, giving 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9.
  std::string out;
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

// UTF-8 to Windows-1252 into out (size bytes, cut to fit). Characters the
// code page lacks, and broken sequences, become '?'. False when cut.
bool utf8ToAnsi(const char* s, char* out, int size) {
  // Nothing is written when size is zero or negative.
  if (size <= 0) return false;
  int n = 0;
  const byte* p = reinterpret_cast<const byte*>(s);
  while (*p != 0) {
    // The lead byte gives the count of continuation bytes and its own payload bits; a stray
    // continuation byte (0x80 to 0xBF) becomes '?'. For C3 A9: 0x03, then (0x03 << 6) | 0x29 =
    // 0xE9.
    uint32 u = *p++;
    int extra = 0;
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
      // A missing continuation byte, the terminator included, is not consumed, so it is decoded
      // again as the next character.
      if ((*p & 0xC0) != 0x80) {
        u = '?';
        break;
      }
      u = (u << 6) | (*p++ & 0x3F);
    }
    byte c;
    if (!posix::unicodeToAnsi(u, &c)) c = '?';
    // The check comes before each store so that one byte stays free for the terminator; with size
    // 3 and "abc", out becomes "ab" and the result is false.
    if (n >= size - 1) {
      out[n] = 0;
      return false;
    }
    out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  return true;
}

// Copies the bytes without conversion; with size 4, "hello" gives "hel" and false, while "hi"
// gives "hi" and true.
bool copyText(const std::string& s, char* out, int size) {
  if (size <= 0) return false;
  bool fits = s.size() < static_cast<size_t>(size);
  size_t n = fits ? s.size() : static_cast<size_t>(size) - 1;
  memcpy(out, s.data(), n);
  out[n] = 0;
  return fits;
}

// A native (UTF-8, '/') path from a narrow one; empty when it cannot be made.
std::string nativePath(const char* name) {
  posix::Path path;
  posix::pathFromAnsi(name, path);
  return path.ok ? std::string(path.text) : std::string();
}

// A variable set to the empty text counts as unset and the fallback is used, so results such as
// TMPDIR are never empty.
std::string envOr(const char* name, const std::string& fallback) {
  const char* value = getenv(name);
  return value != nullptr && *value != 0 ? std::string(value) : fallback;
}

std::string homeFolder() { return envOr("HOME", "/"); }
// The XDG variables win when set and non-empty; otherwise the folders lie below HOME.
std::string configHome() { return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config"); }
std::string dataHome() { return envOr("XDG_DATA_HOME", homeFolder() + "/.local/share"); }

// Creates every folder of a native path, the last one included.
void makeFolders(const std::string& path) {
  // Starts at 1 so the leading '/' of an absolute path is not tried as an empty name; each prefix
  // ending before a '/' and then the whole path is made, e.g. "/a/b" makes "/a" then "/a/b".
  // Failures, an existing folder among them, are ignored.
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

bool writeWholeFile(const std::string& path, const std::string& data, mode_t mode) {
  // The data goes to "<path>.new" and only a complete write is renamed over path, so a reader sees
  // the old file or the new one whole, never a part; any failure removes the temporary file and
  // leaves path untouched.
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
  // close is checked too, since a write error can surface only there.
  bool ok = done == data.size() && close(fd) == 0;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// Appends to data, which callers pass empty; a read error ends the loop as end of file does, so
// only a failing open returns false.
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

// --- the configuration store ---

const char kProgramFilesKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// The file that holds a CurrentUser key: "Software\A\B" is <config>/A/B.conf.
std::string configFile(const char* key) {
  // For example "Software\MyApp\Setup" becomes configHome()/MyApp/Setup.conf; a key without the
  // "Software\" prefix keeps its first part as a folder.
  std::string k = ansiToUtf8(key);
  if (k.compare(0, 9, "Software\\") == 0) k.erase(0, 9);
  for (char& c : k)
    if (c == '\\') c = '/';
  // A key is a fixed text of the system, but keep it inside the folder anyway.
  if (k.empty() || k.find("..") != std::string::npos || k[0] == '/') return std::string();
  return configHome() + "/" + k + ".conf";
}

// After this, the only bare '=' on a stored line is the separator and no value breaks its line;
// the name "a=b" is stored as a\=b.
std::string escapeConfig(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '=': out += "\\="; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Splits one stored line into its name and value, undoing the escapes.
bool parseConfigLine(const std::string& line, std::string& name, std::string& value) {
  // A backslash takes the next character as it is, except n and r, which stand for line ends; a
  // backslash at the very end stays literal. Only the first unescaped '=' switches to the value,
  // later ones belong to it, and a line without one returns false.
  name.clear();
  value.clear();
  std::string* target = &name;
  bool seenEquals = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      *target += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else if (c == '=' && !seenEquals) {
      seenEquals = true;
      target = &value;
    } else {
      *target += c;
    }
  }
  return seenEquals;
}

// --- command lines for posix_spawn ---

// Splits parameters as a command line: spaces separate, double quotes group.
std::vector<std::string> splitArguments(const std::string& text) {
  // Quotes toggle grouping and may appear mid-word: ab"c d" gives the one argument abc d, and ""
  // gives an empty argument because any is set. Backslashes are plain characters; a "b c" "" gives
  // a, b c and an empty text.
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

// Tries each PATH entry in order; an empty entry, a trailing ':' included (the loop runs while
// start <= size), means the current folder. Only a regular file the user may execute counts, and
// stat follows links. An unset or empty PATH gives /usr/bin:/bin.
bool findInPath(const std::string& name, std::string& found) {
  std::string path = envOr("PATH", "/usr/bin:/bin");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

// argv points into the strings of args, which must live until posix_spawn returns. posix_spawn
// does not search PATH, so args[0] must already be a path. It returns its error code instead of
// setting errno, so the code is copied to errno for setLastErrorFromErrno.
bool spawn(const std::vector<std::string>& args, ProcessHandle* process) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    errno = rc;
    posix::setLastErrorFromErrno();
    return false;
  }
  if (process != nullptr) *process = pid;
  return true;
}

// stat follows links, so a link to an executable counts; access checks the real user's permission.
bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Quotes one argument for the Exec key of a desktop entry.
std::string execQuote(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// A string value of a desktop entry: backslashes and line ends escaped.
std::string entryValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

std::string fileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// lstat means a link is unlinked itself, never followed into. A failing entry does not stop the
// others; the folder's own rmdir then fails because it is not empty, and the result is false.
bool deleteNative(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  bool ok = true;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  while (struct dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (!deleteNative(path + "/" + e->d_name)) ok = false;
  }
  closedir(dir);
  return rmdir(path.c_str()) == 0 && ok;
}

// Only sets the flag; the prompt and the caller act on it outside the handler.
void onInterrupt(int) { gBreakRequested = 1; }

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
    // The program name is always quoted, and so is an empty argument, so that it survives being
    // split again; /opt/x, "a b" and c give "/opt/x" "a b" c.
    if (i == 0 || arg.empty() || arg.find_first_of(" \t") != std::string::npos) line += '"' + arg + '"';
    else line += arg;
  }
  utf8ToAnsi(line.c_str(), out, size);
}

bool getModulePath(char* out, int size) {
  char buf[4096];
  // readlink writes no terminator, so one byte is kept free for it; a longer path is cut to 4095
  // bytes.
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
  // A null value removes the variable; setenv's last argument 1 replaces an existing value.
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
    // Only a '%' with a later '%' opens a reference; a lone '%' is copied like any other
    // character.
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
      // With B set to x, "%A%B%" gives "%Ax": A is unknown, so "%A" is copied and the second '%'
      // opens %B%. "%%" stays "%%" because an empty name is never looked up.
      p = close;
      continue;
    }
    // A value longer than this buffer is cut by utf8ToAnsi; the whole result is cut to size at the
    // end by copyText.
    char converted[4096];
    utf8ToAnsi(value, converted, sizeof(converted));
    result += converted;
    p = close + 1;
  }
  copyText(result, out, size);
}

bool getTempFolder(char* out, int size) {
  // envOr never returns an empty text, so back() always has a character to look at.
  std::string folder = envOr("TMPDIR", "/tmp");
  if (folder.back() != '/') folder += '/';
  return utf8ToAnsi(folder.c_str(), out, size);
}

bool createPrivateTempFolder(const char* prefix, char* out, int size) {
  // out is cleared first, so every failure leaves it empty.
  if (size > 0) out[0] = 0;
  char base[kNameSize];
  if (!getTempFolder(base, sizeof(base))) return false;
  // mkdtemp makes the folder with mode 0700 under a fresh random name and
  // fails rather than take a name that exists in any form.
  std::string pattern = nativePath(base);
  if (pattern.empty()) return false;
  // The base ends in '/', so the pattern is <temp>/<prefix>XXXXXX.
  pattern += prefix;
  pattern += "XXXXXX";
  // mkdtemp replaces the six X in the string itself, so pattern then holds the path of the folder
  // made.
  if (mkdtemp(pattern.data()) == nullptr) {
    posix::setLastErrorFromErrno();
    return false;
  }
  // When the path does not fit out, the folder just made is removed again, so no folder is left
  // that the caller cannot name.
  if (!utf8ToAnsi(pattern.c_str(), out, size)) {
    rmdir(pattern.c_str());
    if (size > 0) out[0] = 0;
    return false;
  }
  return true;
}

bool getCurrentFolder(char* out, int size) {
  char buf[4096];
  // getcwd fails, with ERANGE for instance, when the path needs more than the 4096 bytes.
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

bool readConfigString(ConfigRoot root, const char* key, const char* name, char* out, int size) {
  if (size > 0) out[0] = 0;
  // The only LocalMachine value answered is ProgramFilesDir under kProgramFilesKey, both compared
  // exactly and case-sensitively; it maps to the XDG data folder. Anything else is false with out
  // empty.
  if (root == ConfigRoot::LocalMachine) {
    if (strcmp(key, kProgramFilesKey) != 0 || strcmp(name, "ProgramFilesDir") != 0) return false;
    return utf8ToAnsi(dataHome().c_str(), out, size);
  }
  std::string file = configFile(key), data;
  // A missing or unreadable file means the value does not exist.
  if (file.empty() || !readWholeFile(file, data)) return false;
  std::string wanted = ansiToUtf8(name), lineName, value;
  size_t start = 0;
  // Lines are split at '\n' only; escapeConfig stores every line end of a value escaped, so none
  // falls inside a line. The first line with the wanted name wins.
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    if (parseConfigLine(data.substr(start, end - start), lineName, value) && lineName == wanted)
      return utf8ToAnsi(value.c_str(), out, size);
    start = end + 1;
  }
  return false;
}

bool writeConfigString(ConfigRoot root, const char* key, const char* name, const char* value) {
  // LocalMachine values cannot be written here.
  if (root != ConfigRoot::CurrentUser) return false;
  std::string file = configFile(key);
  if (file.empty()) return false;
  // The key's folder, e.g. configHome()/MyApp, is made before the file is written.
  makeFolders(file.substr(0, file.rfind('/')));
  std::string data, kept, lineName, lineValue;
  // A missing file reads as empty, and the key file is then created.
  readWholeFile(file, data);
  std::string wanted = ansiToUtf8(name);
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    // Every line of the same name and every empty line is dropped, while other lines are kept as
    // they were; the new line goes last, so a rewritten value moves to the end of the file.
    if (!line.empty() && !(parseConfigLine(line, lineName, lineValue) && lineName == wanted)) kept += line + "\n";
    start = end + 1;
  }
  kept += escapeConfig(wanted) + "=" + escapeConfig(ansiToUtf8(value)) + "\n";
  // 0600 is the mode the temporary file gets when it is created, and that file becomes the key
  // file on rename (the umask can only narrow it).
  return writeWholeFile(file, kept, 0600);
}

bool getSpecialFolder(SpecialFolder which, char* out, int size) {
  std::string folder;
  switch (which) {
    case SpecialFolder::Programs:
    case SpecialFolder::StartMenu:
      folder = dataHome() + "/applications";
      break;
    case SpecialFolder::Startup:
      folder = configHome() + "/autostart";
      break;
    case SpecialFolder::Desktop: {
      folder = envOr("XDG_DESKTOP_DIR", "");
      if (folder.empty()) {
        // The user's folder names, as the desktop's own tool writes them.
        std::string dirs;
        if (readWholeFile(configHome() + "/user-dirs.dirs", dirs)) {
          // Looks for the first XDG_DESKTOP_DIR=" in the file; 17 is the length of that text, so
          // from points at the first character of the quoted value.
          size_t at = dirs.find("XDG_DESKTOP_DIR=\"");
          if (at != std::string::npos) {
            size_t from = at + 17, to = dirs.find('"', from);
            if (to != std::string::npos) folder = dirs.substr(from, to - from);
            // A value such as "$HOME/Schreibtisch" becomes homeFolder() + "/Schreibtisch"; other
            // variables are not expanded.
            if (folder.compare(0, 5, "$HOME") == 0) folder = homeFolder() + folder.substr(5);
          }
        }
      }
      // An empty or relative result, from any source, falls back to ~/Desktop.
      if (folder.empty() || folder[0] != '/') folder = homeFolder() + "/Desktop";
      break;
    }
  }
  // The folder is created before it is returned, so callers can write into it at once.
  makeFolders(folder);
  return utf8ToAnsi(folder.c_str(), out, size);
}

bool createShortcutFile(const char* target, const char* linkFile, const char* description, const char* arguments,
                        const char* iconFile, const char* workingFolder) {
  std::string link = nativePath(linkFile);
  std::string dest = nativePath(target);
  if (link.empty() || dest.empty()) return false;
  // A desktop entry in place of a shell link.
  size_t dot = link.rfind('.');
  // ".lnk" is stripped in any letter case, but only as the extension of the last component (no '/'
  // after the dot); "/x/My App.lnk" becomes "/x/My App.desktop" with the title "My App".
  if (dot != std::string::npos && link.find('/', dot) == std::string::npos && strcasecmp(link.c_str() + dot, ".lnk") == 0)
    link.erase(dot);
  link += ".desktop";
  std::string title = link.substr(link.rfind('/') + 1);
  // 8 is the length of ".desktop", so the title is the file name without it.
  title.erase(title.size() - 8);

  std::string entry = "[Desktop Entry]\n";
  struct stat st;
  // A folder becomes a link entry opened by URL; anything else becomes an application entry, a
  // non-executable one run through xdg-open, with the arguments quoted one by one.
  if (stat(dest.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    entry += "Type=Link\nURL=" + entryValue(fileUrl(dest)) + "\n";
  } else {
    std::string exec;
    if (!isExecutableFile(dest)) exec = "xdg-open ";
    exec += execQuote(dest);
    if (arguments != nullptr)
      for (const std::string& a : splitArguments(ansiToUtf8(arguments))) exec += " " + execQuote(a);
    entry += "Type=Application\nExec=" + entryValue(exec) + "\n";
    // Path is written only for application entries.
    if (workingFolder != nullptr && *workingFolder != 0) entry += "Path=" + entryValue(nativePath(workingFolder)) + "\n";
  }
  entry += "Name=" + entryValue(title) + "\n";
  if (description != nullptr && *description != 0) entry += "Comment=" + entryValue(ansiToUtf8(description)) + "\n";
  if (iconFile != nullptr && *iconFile != 0) entry += "Icon=" + entryValue(nativePath(iconFile)) + "\n";
  // Written through writeWholeFile, so an existing entry of that name is replaced whole; mode 0755
  // sets the executable bit.
  return writeWholeFile(link, entry, 0755);
}

// The desktop is not told; nothing happens.
void notifyFolderChanged(const char*) {}

bool startProgram(const char* file, const char* parameters, const char* verb, bool errorDialogs,
                  ProcessHandle* process) {
  if (process != nullptr) *process = kNoProcess;
  std::string program = nativePath(file);
  if (program.empty()) return false;
  std::vector<std::string> args;
  struct stat st;
  bool exists = stat(program.c_str(), &st) == 0;
  std::string found;
  // Order of choice: an executable file runs directly; a bare name that exists nowhere here is
  // searched on PATH ("ls" gives /usr/bin/ls); anything else that exists goes to xdg-open, without
  // the parameters. verb and errorDialogs play no part.
  if (isExecutableFile(program)) {
    args.push_back(program);
  } else if (!exists && program.find('/') == std::string::npos && findInPath(program, found)) {
    args.push_back(found);
  } else if (exists && findInPath("xdg-open", found)) {
    // A document or a folder: the desktop's own choice of program opens it.
    return spawn({found, program}, process);
  } else {
    // EACCES when the file exists but is not executable and xdg-open was not found; ENOENT when
    // nothing was found.
    errno = exists ? EACCES : ENOENT;
    posix::setLastErrorFromErrno();
    return false;
  }
  // Parameters are converted to UTF-8 and split like a command line, each becoming one argv entry,
  // with no shell in between.
  if (parameters != nullptr)
    for (const std::string& a : splitArguments(ansiToUtf8(parameters))) args.push_back(a);
  return spawn(args, process);
}

bool isProgramFile(const char* path) {
  std::string native = nativePath(path);
  return !native.empty() && isExecutableFile(native);
}

void waitForInputIdle(ProcessHandle, uint32) {}

bool waitForProcess(ProcessHandle process, uint32 milliseconds) {
  // A process that could not be waited for counts as ended.
  if (process == kNoProcess) return true;
  for (uint32 waited = 0;; waited += 10) {
    int status;
    // WNOHANG returns 0 while the child runs; reaping it here leaves closeProcess nothing to reap.
    // The check runs every 10 ms and waited counts only the sleeps: with 25 ms the checks come at
    // 0, 10, 20 and 30, then false.
    pid_t rc = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    if (rc == static_cast<pid_t>(process)) return true;
    if (rc < 0 && errno != EINTR) return true;  // not ours to wait for, or gone
    if (waited >= milliseconds) return false;
    // Unqualified, this finds os::sleep in milliseconds, not the POSIX sleep in seconds.
    sleep(10);
  }
}

void closeProcess(ProcessHandle process) {
  // Reap the child if it has ended; one still running is left to itself.
  if (process != kNoProcess) waitpid(static_cast<pid_t>(process), nullptr, WNOHANG);
}

void sleep(uint32 milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // nanosleep stores the time left in ts, so after a signal the loop sleeps only the rest; other
  // errors end the wait.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool deleteTree(const char* path) {
  std::string native = nativePath(path);
  return !native.empty() && deleteNative(native);
}

bool moveFile(const char* from, const char* to) {
  std::string a = nativePath(from), b = nativePath(to);
  if (a.empty() || b.empty()) return false;
  struct stat st;
  if (lstat(b.c_str(), &st) == 0) return false;  // never replaces, like a Windows move
  if (rename(a.c_str(), b.c_str()) != 0) {
    posix::setLastErrorFromErrno();
    return false;
  }
  return true;
}

bool deleteAtRestart(const char*) { return false; }

bool isNt4() { return false; }

// No box can be shown, so every call answers 0.
int messageBox(const char*, const char*, int) { return 0; }

void dispatchOneMessage() {}
void dropOneMessage() {}

// Both standard input and standard output must be terminals, since a question is written and its
// answer read.
bool hasTerminal() { return isatty(0) == 1 && isatty(1) == 1; }

bool hasOutput() { return true; }

// Asked for every progress step and log line; standard output does not
// change during a run, so it is probed once.
bool isTerminalOutput() {
  // A function-local static is initialized once, on the first call.
  static const bool terminal = isatty(1) == 1;
  return terminal;
}

namespace {

// Writes until everything is out, retrying after a signal; an error or a zero write drops the rest
// silently.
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
  // Narrow text is converted to UTF-8 first; writeOutputUtf8 passes its bytes unchanged.
  std::string s = ansiToUtf8(text);
  writeAll(toError ? 2 : 1, s.data(), s.size());
}

void writeOutputUtf8(const char* text, bool toError) { writeAll(toError ? 2 : 1, text, strlen(text)); }

int terminalColumns() {
  struct winsize size;
  // The size of the terminal on standard output comes first, then COLUMNS when it holds 1 to 9999,
  // else 80; atoi gives 0 for text that is not a number.
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = getenv("COLUMNS");
  int n = columns != nullptr ? atoi(columns) : 0;
  return n > 0 && n < 10000 ? n : 80;
}

bool terminalHasStyles() {
  const char* term = getenv("TERM");
  // Styles need standard output to be a terminal and TERM to be set, non-empty and not "dumb".
  return isatty(1) == 1 && term != nullptr && term[0] != 0 && strcmp(term, "dumb") != 0;
}

bool readTerminalLine(char* out, int size, bool echo) {
  if (size > 0) out[0] = 0;
  struct termios saved;
  bool restore = false;
  // With echo off, ECHONL still echoes the line end, so the cursor moves on after Enter; TCSAFLUSH
  // drops input typed before the prompt. The settings are restored only if they were changed.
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
    // One byte at a time, so nothing after the line end is taken from standard input.
    ssize_t n = read(0, &c, 1);
    // With SA_RESTART off, a SIGINT makes read fail with EINTR and the loop ends.
    if (n < 0 || gBreakRequested) {
      ok = false;  // interrupted: a break request
      break;
    }
    // At the end of input a partial line still counts as read; an empty one gives false.
    if (n == 0) {
      ok = !line.empty();
      break;
    }
    if (c == '\n') break;
    // Carriage returns are dropped, so a CRLF line reads the same.
    if (c != '\r') line += c;
  }
  if (restore) tcsetattr(0, TCSAFLUSH, &saved);
  // out receives what was typed even when the result is false.
  utf8ToAnsi(line.c_str(), out, size);
  wipeMemory(line.data(), line.capacity());
  return ok;
}

void watchBreakKey() {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  // Only SIGINT is caught; the handler sets gBreakRequested and the process goes on.
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a prompt waiting for input returns at once
  sigaction(SIGINT, &sa, nullptr);
}

bool takeBreakRequest() {
  // Reports whether a break came since the last call and resets the flag.
  bool requested = gBreakRequested != 0;
  gBreakRequested = 0;
  return requested;
}

}  // namespace os
