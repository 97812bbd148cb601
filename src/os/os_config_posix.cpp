// The configuration store on POSIX: a CurrentUser key "Software\A\B" is the
// text file <config>/A/B.conf, one "name=value" line per value, with '\',
// '=' and line ends escaped by a backslash (os_shell.h).
#include <cstring>
#include <string>

#include "os/os_shell.h"
#include "os/posix_support.h"
#include "os/shell_support_posix.h"

namespace os {

using namespace shell;

namespace {

const char kProgramFilesKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// The file that holds a CurrentUser key: "Software\A\B" is <config>/A/B.conf.
std::string configFile(const char* key) {
  std::string k = ansiToUtf8(key);
  if (k.compare(0, 9, "Software\\") == 0) k.erase(0, 9);
  for (char& c : k)
    if (c == '\\') c = '/';
  // A key is a fixed text of the system, but keep it inside the folder anyway.
  if (k.empty() || k.find("..") != std::string::npos || k[0] == '/') return std::string();
  return configHome() + "/" + k + ".conf";
}

std::string escapeConfig(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '=':
        out += "\\=";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Splits one stored line into its name and value, undoing the escapes.
bool parseConfigLine(const std::string& line, std::string& name, std::string& value) {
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

}  // namespace

bool readConfigString(ConfigRoot root, const char* key, const char* name, char* out, int size) {
  if (size > 0) out[0] = 0;
  if (root == ConfigRoot::LocalMachine) {
    if (strcmp(key, kProgramFilesKey) != 0 || strcmp(name, "ProgramFilesDir") != 0) return false;
    return utf8ToAnsi(dataHome().c_str(), out, size);
  }
  std::string file = configFile(key), data;
  if (file.empty() || !readWholeFile(file, data)) return false;
  std::string wanted = ansiToUtf8(name), lineName, value;
  size_t start = 0;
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
  if (root != ConfigRoot::CurrentUser) return false;
  std::string file = configFile(key);
  if (file.empty()) return false;
  makeFolders(file.substr(0, file.rfind('/')));
  std::string data, kept, lineName, lineValue;
  readWholeFile(file, data);
  std::string wanted = ansiToUtf8(name);
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && !(parseConfigLine(line, lineName, lineValue) && lineName == wanted)) kept += line + "\n";
    start = end + 1;
  }
  kept += escapeConfig(wanted) + "=" + escapeConfig(ansiToUtf8(value)) + "\n";
  return writeWholeFile(file, kept, 0600);
}

}  // namespace os
