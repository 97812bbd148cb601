// Helpers shared by the POSIX halves of the OS seam (os_*_posix.cpp only):
// Windows-style error numbers from errno, the code page tables, and the
// translation of our narrow (Windows-1252) and wide (UTF-16) names into the
// UTF-8 paths the POSIX file system takes.
#pragma once

#include "platform/defs.h"

namespace os {
namespace posix {

// Windows error numbers the system looks at; errno values are mapped onto them.
enum : uint32 {
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorSharingViolation = 32,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorNegativeSeek = 131,
  kErrorDirNotEmpty = 145,
  kErrorAlreadyExists = 183,
  kErrorFilenameTooLong = 206,
  kErrorNoMoreFiles = 18,
  kErrorGenFailure = 31,
};

// Records errno (as a Windows error number) as the seam's last error.
void setLastErrorFromErrno();
uint32 errorFromErrno(int err);

// Unicode value of a Windows-1252 byte and of a code page 437 byte.
uint16 ansiToUnicode(byte c);
uint16 oemToUnicode(byte c);
// The byte of a Unicode value in each code page; false when it has none.
bool unicodeToAnsi(uint32 u, byte* out);
bool unicodeToOem(uint32 u, byte* out);

// A file-system path in UTF-8 with '\' turned into '/'. Names longer than the
// buffer are refused (ok false) rather than cut, so a cut name never reaches
// the file system.
struct Path {
  char text[kNameSize * 4];
  bool ok;
};
void pathFromAnsi(const char* name, Path& out);
void pathFromWide(const wchar* name, Path& out);

}  // namespace posix
}  // namespace os
