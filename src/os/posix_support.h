// Helpers shared by the POSIX halves of the OS seam (os_*_posix.cpp only):
// Windows-style error numbers from errno, the code page tables, and the
// translation of our narrow (Windows-1252) and wide (UTF-16) names into the
// UTF-8 paths the POSIX file system takes.
#pragma once

#include "os/os.h"
#include "platform/defs.h"

namespace os {
namespace posix {

// Records errno (as a Windows error number) as the seam's last error.
void setLastErrorFromErrno();
uint32 errorFromErrno(int err);

// Unicode value of a Windows-1252 byte and of a code page 437 byte.
uint16 ansiToUnicode(byte c);
uint16 oemToUnicode(byte c);
// The byte of a Unicode value in each code page; false when it has none.
bool unicodeToAnsi(uint32 u, byte* out);
bool unicodeToOem(uint32 u, byte* out);
// The same, falling back to a similar-looking character (accents dropped,
// box lines as '-', '|', '+') and then to '?', as the Windows conversions do.
byte unicodeToAnsiBestFit(uint32 u);
byte unicodeToOemBestFit(uint32 u);

// UTF-8 (as the file system gives it) to UTF-16. A byte that is not part of
// valid UTF-8 becomes the lone unit 0xDC00 + byte, which pathFromWide turns
// back into that byte, so every name found can be opened again. False when
// the result does not fit; out is then empty.
bool wideFromUtf8(const char* utf8, wchar* out, int size);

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
