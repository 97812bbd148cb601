// POSIX half of the extraction calls. Times go through futimens; renaming
// through rename(2) on the translated paths; links are examined with lstat. There are no NTFS security
// descriptors or streams here.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "os/os_extract.h"
#include "os/posix_support.h"

namespace os {

namespace {

// Windows error numbers reported as the last error.
constexpr uint32 kNotSupported = 50;
constexpr uint32 kInvalidName = 123;
constexpr uint32 kAlreadyExists = 183;

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64 kEpochDifference = 11644473600LL;

timespec toTimespec(const uint64* fileTime) {
  timespec ts;
  if (fileTime == nullptr) {
    ts.tv_sec = 0;
    ts.tv_nsec = UTIME_OMIT;
    return ts;
  }
  int64 units = int64(*fileTime);
  ts.tv_sec = time_t(units / 10000000 - kEpochDifference);
  ts.tv_nsec = long(units % 10000000) * 100;
  return ts;
}

bool isLinkPath(const posix::Path& path) {
  struct stat st;
  return path.ok && lstat(path.text, &st) == 0 && S_ISLNK(st.st_mode);
}

bool removeLinkPath(const posix::Path& path) {
  if (!isLinkPath(path)) {
    setLastError(kInvalidName);
    return false;
  }
  if (unlink(path.text) != 0) {
    posix::setLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace

bool isLinkA(const char* name) {
  posix::Path path;
  posix::pathFromAnsi(name, path);
  return isLinkPath(path);
}

bool isLinkW(const wchar* name) {
  posix::Path path;
  posix::pathFromWide(name, path);
  return isLinkPath(path);
}

bool removeLinkA(const char* name) {
  posix::Path path;
  posix::pathFromAnsi(name, path);
  return removeLinkPath(path);
}

bool removeLinkW(const wchar* name) {
  posix::Path path;
  posix::pathFromWide(name, path);
  return removeLinkPath(path);
}

bool setHandleTimes(FileHandle h, const uint64* creation, const uint64* access, const uint64* write) {
  if (access == nullptr && write == nullptr) return true;
  timespec times[2] = {toTimespec(access), toTimespec(write)};
  if (futimens(int(h), times) != 0) {
    posix::setLastErrorFromErrno();
    return false;
  }
  return true;
}

bool moveFileA(const char* from, const char* to) {
  posix::Path src, dst;
  posix::pathFromAnsi(from, src);
  posix::pathFromAnsi(to, dst);
  if (!src.ok || !dst.ok) {
    setLastError(kInvalidName);
    return false;
  }
  // MoveFile does not replace an existing target; rename(2) would.
  struct stat st;
  if (lstat(dst.text, &st) == 0) {
    setLastError(kAlreadyExists);
    return false;
  }
  if (rename(src.text, dst.text) != 0) {
    posix::setLastErrorFromErrno();
    return false;
  }
  return true;
}

// A new file has its write bits as the umask leaves them, which is what
// setting attributes without read-only would leave too.
bool newFileHasAttributes(const char*, const wchar*, uint32 attributes) { return (attributes & kAttrReadOnly) == 0; }

bool ntfsMetadataSupported() { return false; }

bool enableSecurityPrivileges() { return false; }

bool setFileSecurityA(const char*, uint32, const void*, size_t) {
  setLastError(kNotSupported);
  return false;
}

bool setFileSecurityW(const wchar*, uint32, const void*, size_t) {
  setLastError(kNotSupported);
  return false;
}

}  // namespace os
