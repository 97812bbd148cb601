// The POSIX half of the OS seam. Names reach the file system as UTF-8 with
// '\' turned into '/'; the ANSI code page is Windows-1252 and the OEM code
// page 437, both from the tables below; errors are kept as Windows error
// numbers so that callers test one set of values on every system.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "os/posix_support.h"

namespace os {
namespace posix {

namespace {

uint32 gLastError = 0;

// Windows-1252 0x80-0x9F; the five unassigned bytes map to the C1 controls
// of the same value, as the Windows conversion does.
const uint16 kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 437, 0x80-0xFF.
const uint16 kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Appends the UTF-8 form of u; false when it does not fit.
bool putUtf8(uint32 u, char* out, size_t size, size_t& pos) {
  char buf[4];
  size_t n;
  if (u < 0x80) {
    buf[0] = char(u);
    n = 1;
  } else if (u < 0x800) {
    buf[0] = char(0xC0 | (u >> 6));
    buf[1] = char(0x80 | (u & 0x3F));
    n = 2;
  } else if (u < 0x10000) {
    buf[0] = char(0xE0 | (u >> 12));
    buf[1] = char(0x80 | ((u >> 6) & 0x3F));
    buf[2] = char(0x80 | (u & 0x3F));
    n = 3;
  } else {
    buf[0] = char(0xF0 | (u >> 18));
    buf[1] = char(0x80 | ((u >> 12) & 0x3F));
    buf[2] = char(0x80 | ((u >> 6) & 0x3F));
    buf[3] = char(0x80 | (u & 0x3F));
    n = 4;
  }
  if (pos + n >= size) return false;
  memcpy(out + pos, buf, n);
  pos += n;
  return true;
}

}  // namespace

uint32 errorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE: case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EBUSY: case ETXTBSY: return kErrorSharingViolation;
    case ENOTSUP: return kErrorNotSupported;
    case EEXIST: return kErrorAlreadyExists;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC: case EDQUOT: case EFBIG: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    default: return kErrorGenFailure;
  }
}

void setLastErrorFromErrno() { gLastError = errorFromErrno(errno); }

uint16 ansiToUnicode(byte c) {
  if (c >= 0x80 && c < 0xA0) return kAnsiHigh[c - 0x80];
  return c;
}

uint16 oemToUnicode(byte c) { return c < 0x80 ? c : kOemHigh[c - 0x80]; }

bool unicodeToAnsi(uint32 u, byte* out) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
    *out = byte(u);
    return true;
  }
  for (int i = 0; i < 32; i++) {
    if (kAnsiHigh[i] == u) {
      *out = byte(0x80 + i);
      return true;
    }
  }
  return false;
}

bool unicodeToOem(uint32 u, byte* out) {
  if (u < 0x80) {
    *out = byte(u);
    return true;
  }
  for (int i = 0; i < 128; i++) {
    if (kOemHigh[i] == u) {
      *out = byte(0x80 + i);
      return true;
    }
  }
  return false;
}

void pathFromAnsi(const char* name, Path& out) {
  size_t pos = 0;
  out.ok = true;
  for (const byte* p = reinterpret_cast<const byte*>(name); *p != 0; p++) {
    uint32 u = *p == '\\' ? '/' : ansiToUnicode(*p);
    if (!putUtf8(u, out.text, sizeof(out.text), pos)) {
      out.ok = false;
      break;
    }
  }
  out.text[out.ok ? pos : 0] = 0;
}

void pathFromWide(const wchar* name, Path& out) {
  size_t pos = 0;
  out.ok = true;
  for (const wchar* p = name; *p != 0; p++) {
    uint32 u = *p;
    if (u == '\\') {
      u = '/';
    } else if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    }
    // A lone surrogate is written as its own 3-byte form, so every name
    // still reaches the file system and comes back unchanged.
    if (!putUtf8(u, out.text, sizeof(out.text), pos)) {
      out.ok = false;
      break;
    }
  }
  out.text[out.ok ? pos : 0] = 0;
}

}  // namespace posix

using namespace posix;

bool isNtFamily() { return true; }

namespace {

FileHandle openPath(const Path& path, int flags) {
  if (!path.ok) {
    gLastError = kErrorFilenameTooLong;
    return kInvalidHandle;
  }
  int fd;
  do {
    fd = ::open(path.text, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    setLastErrorFromErrno();
    return kInvalidHandle;
  }
  // Opening a folder as a file fails on Windows; match that.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    gLastError = kErrorAccessDenied;
    return kInvalidHandle;
  }
  return fd;
}

}  // namespace

FileHandle openFileA(const char* name, bool forWriting, bool shareWrite) {
  Path path;
  pathFromAnsi(name, path);
  return openPath(path, forWriting ? O_RDWR : O_RDONLY);
}

FileHandle openFileW(const wchar* name, bool forWriting, bool shareWrite) {
  Path path;
  pathFromWide(name, path);
  return openPath(path, forWriting ? O_RDWR : O_RDONLY);
}

FileHandle createFileA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  return openPath(path, O_RDWR | O_CREAT | O_TRUNC);
}

FileHandle createFileW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  return openPath(path, O_RDWR | O_CREAT | O_TRUNC);
}

bool closeFile(FileHandle h) {
  if (h < 0 || h > 0x7FFFFFFF) {
    gLastError = kErrorInvalidHandle;
    return false;
  }
  // Linux releases the descriptor even when close reports EINTR, so it is
  // never retried.
  if (::close(int(h)) != 0 && errno != EINTR) {
    setLastErrorFromErrno();
    return false;
  }
  return true;
}

bool readFile(FileHandle h, void* data, uint32 size, uint32* done) {
  *done = 0;
  ssize_t n;
  do {
    n = ::read(int(h), data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    setLastErrorFromErrno();
    return false;
  }
  *done = uint32(n);
  return true;
}

bool writeFile(FileHandle h, const void* data, uint32 size, uint32* done) {
  // One call writes everything or fails, as on Windows; a short write is
  // continued until the system reports why it cannot go on.
  uint32 total = 0;
  while (total < size) {
    ssize_t n = ::write(int(h), static_cast<const byte*>(data) + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      setLastErrorFromErrno();
      *done = total;
      return false;
    }
    if (n == 0) {
      gLastError = kErrorDiskFull;
      *done = total;
      return false;
    }
    total += uint32(n);
  }
  *done = total;
  return true;
}

bool seekFile(FileHandle h, int64 offset, int origin, int64* newPos) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(int(h), off_t(offset), whence);
  if (pos < 0) {
    gLastError = errno == EINVAL ? kErrorNegativeSeek : errorFromErrno(errno);
    return false;
  }
  if (newPos != nullptr) *newPos = pos;
  return true;
}

bool truncateFile(FileHandle h) {
  off_t pos = ::lseek(int(h), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(int(h), pos) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  return true;
}

bool isDeviceFile(FileHandle h) {
  struct stat st;
  if (fstat(int(h), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool deleteFileA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  if (!path.ok) {
    gLastError = kErrorFilenameTooLong;
    return false;
  }
  if (::unlink(path.text) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  return true;
}

bool deleteFileW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  if (!path.ok) {
    gLastError = kErrorFilenameTooLong;
    return false;
  }
  if (::unlink(path.text) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  return true;
}

bool ansiToWide(const char* src, wchar* dst, int dstSize) {
  size_t len = strlen(src);
  if (dstSize <= 0 || len >= size_t(dstSize)) {
    if (dstSize > 0) dst[0] = 0;
    gLastError = kErrorInvalidParameter;
    return false;
  }
  for (size_t i = 0; i <= len; i++) dst[i] = ansiToUnicode(byte(src[i]));
  return true;
}

bool wideToAnsi(const wchar* src, char* dst, int dstSize) {
  int pos = 0;
  for (const wchar* p = src;; p++) {
    if (pos >= dstSize) {
      if (dstSize > 0) dst[0] = 0;
      gLastError = kErrorInvalidParameter;
      return false;
    }
    uint32 u = *p;
    if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) p++;
    byte c;
    if (!unicodeToAnsi(u, &c)) c = '?';
    dst[pos++] = char(c);
    if (u == 0) return true;
  }
}

uint32 lastError() { return gLastError; }
void setLastError(uint32 code) { gLastError = code; }

// malloc(0) and realloc(p, 0) may give null, which callers would take for a
// failure; ask for one byte instead.
void* heapAlloc(size_t size) { return malloc(size != 0 ? size : 1); }
void* heapRealloc(void* p, size_t size) { return realloc(p, size != 0 ? size : 1); }
void heapFree(void* p) { free(p); }

uint32 tickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32(uint64(ts.tv_sec) * 1000 + uint64(ts.tv_nsec) / 1000000);
}

void exitProcess(int code) {
  fflush(nullptr);
  _exit(code);
}

}  // namespace os
