// Special folders and shortcuts on POSIX: the XDG folders (applications,
// autostart, the desktop from user-dirs.dirs) and desktop entries in place
// of shell links.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <string>

#include "os/os_shell.h"
#include "os/posix_support.h"
#include "os/shell_support_posix.h"

namespace os {

using namespace shell;

namespace {

// Quotes one argument for the Exec key of a desktop entry.
std::string execQuote(const std::string& arg) {
  // Inside double quotes, the Exec key needs a backslash before ", `, $ and \, and a literal %
  // doubled because % starts a field code: 50% becomes "50%%". The result then goes through
  // entryValue, so a\b becomes "a\\b" here and "a\\\\b" in the file.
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
  // Every value written to the entry passes through here, Exec included, after its own quoting.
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

// Percent-encodes each byte isalnum and the listed marks reject, one byte at a time: a space
// becomes %20, and a two-byte UTF-8 letter becomes two %XX groups.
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

}  // namespace

// Programs and StartMenu name the same folder. The folder is created before its name is returned,
// so a caller can write into it at once.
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
          size_t at = dirs.find("XDG_DESKTOP_DIR=\"");
          if (at != std::string::npos) {
            // 17 is the length of XDG_DESKTOP_DIR=", so from points at the first character of the
            // quoted value.
            size_t from = at + 17, to = dirs.find('"', from);
            if (to != std::string::npos) folder = dirs.substr(from, to - from);
            // "$HOME/Desktop" becomes the home folder followed by "/Desktop".
            if (folder.compare(0, 5, "$HOME") == 0) folder = homeFolder() + folder.substr(5);
          }
        }
      }
      // An unset or relative value falls back to Desktop under the home folder.
      if (folder.empty() || folder[0] != '/') folder = homeFolder() + "/Desktop";
      break;
    }
  }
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
  // The extension is dropped only when the dot lies in the last component, in any case: "Tool.LNK"
  // becomes "Tool.desktop", and "my.dir/Tool" keeps its name.
  if (dot != std::string::npos && link.find('/', dot) == std::string::npos &&
      strcasecmp(link.c_str() + dot, ".lnk") == 0)
    link.erase(dot);
  link += ".desktop";
  std::string title = link.substr(link.rfind('/') + 1);
  // 8 is the length of ".desktop", so the title is the file name without that suffix.
  title.erase(title.size() - 8);

  std::string entry = "[Desktop Entry]\n";
  struct stat st;
  // A folder target becomes a Link entry with a file URL; any other target, including a missing
  // one, becomes an Application.
  if (stat(dest.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    entry += "Type=Link\nURL=" + entryValue(fileUrl(dest)) + "\n";
  } else {
    std::string exec;
    // A target that is not executable is started through xdg-open, which hands it to its default
    // program.
    if (!isExecutableFile(dest)) exec = "xdg-open ";
    exec += execQuote(dest);
    if (arguments != nullptr)
      for (const std::string& a : splitArguments(ansiToUtf8(arguments))) exec += " " + execQuote(a);
    entry += "Type=Application\nExec=" + entryValue(exec) + "\n";
    if (workingFolder != nullptr && *workingFolder != 0)
      entry += "Path=" + entryValue(nativePath(workingFolder)) + "\n";
  }
  entry += "Name=" + entryValue(title) + "\n";
  if (description != nullptr && *description != 0) entry += "Comment=" + entryValue(ansiToUtf8(description)) + "\n";
  if (iconFile != nullptr && *iconFile != 0) entry += "Icon=" + entryValue(nativePath(iconFile)) + "\n";
  // Mode 0755 makes the entry executable, and an existing file of that name is overwritten.
  return writeWholeFile(link, entry, 0755);
}

// Does nothing on POSIX, whatever name it is given.
void notifyFolderChanged(const char*) {}

}  // namespace os
