// Deleting trees and moving files for the shell on POSIX. A move never
// replaces an existing name, as on Windows; nothing is deleted at restart.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/os_shell.h"
#include "os/posix_support.h"
#include "os/shell_support_posix.h"

namespace os {

using namespace shell;

namespace {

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

}  // namespace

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

}  // namespace os
