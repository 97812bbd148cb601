// The OS seam: everything the system asks of the operating system. One
// interface, two implementations: os_win32.cpp forwards to the real Win32
// calls; os_posix.cpp supplies our own equivalents (UTF-8 names, '\' as '/',
// Windows-1252 as the ANSI and 437 as the OEM code page, ...).
//
// Subsystems that need calls of their own add a header os_<topic>.h here with
// os_<topic>_posix.cpp and os_<topic>_win32.cpp beside it.
#pragma once

#include <cstdarg>

#include "platform/defs.h"

namespace os {

// An open file: a HANDLE on Windows, a descriptor on POSIX.
using FileHandle = intptr_t;
constexpr FileHandle kInvalidHandle = -1;

// Tested once and remembered; always true on POSIX.
bool isNtFamily();

// Files. Narrow names are in the ANSI code page; *A takes the narrow name,
// *W the wide one. origin: 0 start, 1 current, 2 end.
FileHandle openFileA(const char* name, bool forWriting, bool shareWrite);
FileHandle openFileW(const wchar* name, bool forWriting, bool shareWrite);
FileHandle createFileA(const char* name);
FileHandle createFileW(const wchar* name);
bool closeFile(FileHandle h);
bool readFile(FileHandle h, void* data, uint32 size, uint32* done);
bool writeFile(FileHandle h, const void* data, uint32 size, uint32* done);
bool seekFile(FileHandle h, int64 offset, int origin, int64* newPos);
bool truncateFile(FileHandle h);
// True for a character device or a pipe.
bool isDeviceFile(FileHandle h);
bool deleteFileA(const char* name);
bool deleteFileW(const wchar* name);

// ANSI code page <-> UTF-16, whole zero-terminated input, terminator
// included in the output. False when the result does not fit dstSize
// (units or bytes) or cannot be converted; dst is then empty.
bool ansiToWide(const char* src, wchar* dst, int dstSize);
bool wideToAnsi(const wchar* src, char* dst, int dstSize);

// Last error of the calling thread (GetLastError / errno).
uint32 lastError();
void setLastError(uint32 code);

// Process heap: no flags, memory not zeroed. Null on failure.
void* heapAlloc(size_t size);
void* heapRealloc(void* p, size_t size);
void heapFree(void* p);

// Milliseconds since some fixed point.
uint32 tickCount();
[[noreturn]] void exitProcess(int code);

}  // namespace os
