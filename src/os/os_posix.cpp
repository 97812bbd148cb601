// The POSIX half of the OS seam: files, heap, errors and process. Names
// reach the file system as UTF-8 with '\' turned into '/' (see
// os_charset_posix.cpp); errors are kept as Windows error numbers so that
// callers test one set of values on every system.
#include <errno.h>
#include <fcntl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "os/os_faults.h"
#include "os/os_shell.h"
#include "os/posix_support.h"

namespace os {

namespace {
uint32 gLastError = 0;
}  // namespace

namespace posix {

uint32 errorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
      return kErrorSharingViolation;
    case ENOTSUP:
      return kErrorNotSupported;
    case EEXIST:
      return kErrorAlreadyExists;
    case ELOOP:
      return kErrorAccessDenied;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return kErrorFilenameTooLong;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    default:
      return kErrorGenFailure;
  }
}

void setLastErrorFromErrno() { gLastError = errorFromErrno(errno); }

}  // namespace posix

using namespace posix;

bool isNtFamily() { return true; }

namespace {

FileHandle openPath(const Path& path, int flags) {
  if (!path.ok) {
    setLastError(kErrorFilenameTooLong);
    return kInvalidHandle;
  }
  if ((flags & O_CREAT) != 0 && faultDue(Fault::Create)) return kInvalidHandle;
  int fd;
  do {
    fd = ::open(path.text, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    setLastErrorFromErrno();
    return kInvalidHandle;
  }
  // Opening a folder as a file fails on Windows; match that. Opening one
  // for writing fails already (EISDIR), so only reads need the check.
  struct stat st;
  if ((flags & O_ACCMODE) == O_RDONLY && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    setLastError(kErrorAccessDenied);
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

// A link at the leaf is never written through: creating over one fails
// (ELOOP) and the caller decides what to do with the link.
FileHandle createFileA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  return openPath(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

FileHandle createFileW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  return openPath(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

// O_EXCL never follows a link at the leaf and fails with EEXIST for
// anything there, so the file is new and created here.
FileHandle createNewFileA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  return openPath(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

FileHandle createNewFileW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  return openPath(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

bool closeFile(FileHandle h) {
  if (h < 0 || h > 0x7FFFFFFF) {
    setLastError(kErrorInvalidHandle);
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
  if (faultDue(Fault::Write)) {
    *done = 0;
    return false;
  }
  while (total < size) {
    ssize_t n = ::write(int(h), static_cast<const byte*>(data) + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      setLastErrorFromErrno();
      *done = total;
      return false;
    }
    if (n == 0) {
      setLastError(kErrorDiskFull);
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
    setLastError(errno == EINVAL ? kErrorNegativeSeek : errorFromErrno(errno));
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

bool preallocateFile(FileHandle h, int64 size) {
  if (::ftruncate(int(h), off_t(size)) != 0) {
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

namespace {

bool unlinkPath(const Path& path) {
  if (!path.ok) {
    setLastError(kErrorFilenameTooLong);
    return false;
  }
  if (::unlink(path.text) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace

bool deleteFileA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  return unlinkPath(path);
}

bool deleteFileW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  return unlinkPath(path);
}

uint32 lastError() { return gLastError; }
void setLastError(uint32 code) { gLastError = code; }

// malloc(0) and realloc(p, 0) may give null, which callers would take for a
// failure; ask for one byte instead.
void* heapAlloc(size_t size) { return faultDue(Fault::Allocation) ? nullptr : malloc(size != 0 ? size : 1); }
void* heapRealloc(void* p, size_t size) {
  return faultDue(Fault::Allocation) ? nullptr : realloc(p, size != 0 ? size : 1);
}
void heapFree(void* p) { free(p); }

// calloc hands large requests straight to mmap and knows those pages are
// zero, so it clears nothing; small ones it clears itself.
void* zeroedAlloc(size_t size) { return faultDue(Fault::Allocation) ? nullptr : calloc(size != 0 ? size : 1, 1); }
void zeroedFree(void* p, size_t) { free(p); }

// Under AddressSanitizer the model's heap stays an ordinary allocation, so
// that a read past its end is reported rather than landing in the mapping's
// slack.
#if defined(__SANITIZE_ADDRESS__)
#define VEK_MODEL_HEAP_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEK_MODEL_HEAP_CALLOC 1
#endif
#endif

#ifdef VEK_MODEL_HEAP_CALLOC
void* modelAlloc(size_t size) { return calloc(size != 0 ? size : 1, 1); }
void modelFree(void* p, size_t) { free(p); }
#else
namespace {
constexpr size_t kHugePage = size_t(2) << 20;
size_t modelMapping(size_t size) { return (size + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* modelAlloc(size_t size) {
  // Mapped with a huge page's worth to spare, so that the region can start
  // on a huge page boundary; the spare ends are unmapped again.
  size_t length = modelMapping(size != 0 ? size : 1);
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (aligned != start) munmap(mapped, aligned - start);
  size_t after = start + length + kHugePage - (aligned + length);
  if (after != 0) munmap(reinterpret_cast<void*>(aligned + length), after);
#ifdef MADV_HUGEPAGE
  // Only a hint: without transparent huge pages the mapping stays as it is.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void modelFree(void* p, size_t size) {
  if (p != nullptr) munmap(p, modelMapping(size != 0 ? size : 1));
}
#endif

void wipeMemory(void* data, size_t size) {
  // Stores through a volatile pointer are part of the program's observable
  // behaviour and are never optimised away.
  volatile byte* p = static_cast<volatile byte*>(data);
  for (size_t i = 0; i < size; i++) p[i] = 0;
}

void keepSecretsFromDumps() {
  static bool done = false;
  if (done) return;
  done = true;
  rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

uint32 tickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32(uint64(ts.tv_sec) * 1000 + uint64(ts.tv_nsec) / 1000000);
}

void exitProcess(int code) {
  flushOutput();
  fflush(nullptr);
  _exit(code);
}

}  // namespace os
