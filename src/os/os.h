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

// Windows error numbers, as lastError reports them on every system.
enum : uint32 {
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorNoMoreFiles = 18,
  kErrorGenFailure = 31,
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
};

// Windows file attribute bits.
enum : uint32 {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kInvalidAttributes = 0xFFFFFFFF,
};

// Whether the system is of the NT family: always, on the systems the
// modules load on (os_win32.cpp), and on POSIX.
bool isNtFamily();

// Files. Narrow names are in the ANSI code page; *A takes the narrow name,
// *W the wide one. origin: 0 start, 1 current, 2 end.
FileHandle openFileA(const char* name, bool forWriting, bool shareWrite);
FileHandle openFileW(const wchar* name, bool forWriting, bool shareWrite);
FileHandle createFileA(const char* name);
FileHandle createFileW(const wchar* name);
// Creates a file only when nothing has the name yet, a link or folder
// included; then the result is a new plain file of this run. Fails when
// the name is taken, and for the reasons createFile* fails.
FileHandle createNewFileA(const char* name);
FileHandle createNewFileW(const wchar* name);
bool closeFile(FileHandle h);
bool readFile(FileHandle h, void* data, uint32 size, uint32* done);
bool writeFile(FileHandle h, const void* data, uint32 size, uint32* done);
bool seekFile(FileHandle h, int64 offset, int origin, int64* newPos);
bool truncateFile(FileHandle h);
// Makes `size` the file's length (longer or shorter), so that the system
// can reserve the space of a file about to be written; the position stays
// where it was. One call on POSIX (ftruncate).
bool preallocateFile(FileHandle h, int64 size);
// True for a character device or a pipe.
bool isDeviceFile(FileHandle h);
bool deleteFileA(const char* name);
bool deleteFileW(const wchar* name);

// Folders, attributes and times by name.
bool createDirectoryA(const char* name);
bool createDirectoryW(const wchar* name);
// kInvalidAttributes when the name does not exist.
uint32 getFileAttributesA(const char* name);
uint32 getFileAttributesW(const wchar* name);
// The name is an existing plain file (links to one count): not a folder, a
// pipe, a device or a socket. Asked without opening the file, since opening
// a FIFO for reading waits for a writer.
bool isRegularFileA(const char* name);
bool isRegularFileW(const wchar* name);
bool setFileAttributesA(const char* name, uint32 attributes);
bool setFileAttributesW(const wchar* name, uint32 attributes);
// The absolute form of `src` with '\' separators and "." and ".." resolved.
// False when it does not fit `size` bytes.
bool getFullPathNameA(const char* src, char* out, uint32 size);
// File times are 100 ns units since 1601-01-01 UTC. A null time is left
// as it is. Works on folders too.
bool setFileTimesA(const char* name, const uint64* creation, const uint64* access, const uint64* write);

// Calendar fields of a file time, as Win32 SYSTEMTIME.
struct SystemTime {
  int year, month, weekday, day, hour, minute, second, milliseconds;
};
bool fileTimeToLocal(uint64 utc, uint64* local);
bool localToFileTime(uint64 local, uint64* utc);
bool fileTimeToSystemTime(uint64 time, SystemTime* out);
// Fails for fields out of range (month 0, day 31 in April, year before 1601, ...).
bool systemTimeToFileTime(const SystemTime& in, uint64* out);

// Folder enumeration. The *A calls fill the narrow names, the *W calls the
// wide ones. Entries "." and ".." are reported like any other.
struct FindEntry {
  char name[kNameSize];
  char shortName[14];  // 8.3 alternate name; empty when there is none
  wchar wideName[kNameSize];
  wchar wideShortName[14];
  uint32 attributes;
  uint64 size;
  uint64 creationTime, accessTime, writeTime;
};
using FindHandle = void*;  // null when no search is open
FindHandle findFirstA(const char* mask, FindEntry* out);
FindHandle findFirstW(const wchar* mask, FindEntry* out);
bool findNextA(FindHandle h, FindEntry* out);
bool findNextW(FindHandle h, FindEntry* out);
void findClose(FindHandle h);

// Character sets. ANSI code page <-> UTF-16, whole zero-terminated input,
// terminator included in the output. False when the result does not fit
// dstSize (units or bytes) or cannot be converted; dst is then empty.
bool ansiToWide(const char* src, wchar* dst, int dstSize);
bool wideToAnsi(const wchar* src, char* dst, int dstSize);
// OEM <-> ANSI code page, `count` bytes (zeros included); dst may be src.
void oemToAnsiBuff(const char* src, char* dst, uint32 count);
void ansiToOemBuff(const char* src, char* dst, uint32 count);
// Upper case of one ANSI character.
char charUpperAnsi(char c);
// Case-insensitive comparison of the first lenA and lenB bytes: -1, 0, 1.
int compareNoCase(const char* a, int lenA, const char* b, int lenB);
// Fills flags[c] for every lead byte of the ANSI code page; returns whether
// the code page has two-byte characters at all.
bool leadBytes(bool flags[256]);

// Last error of the calling thread (GetLastError / errno).
uint32 lastError();
void setLastError(uint32 code);

// Process heap: no flags, memory not zeroed. Null on failure.
void* heapAlloc(size_t size);
void* heapRealloc(void* p, size_t size);
void heapFree(void* p);
// Large buffers that must start zeroed (the LZ window): fresh pages from the
// system, which are zero already, so nothing is written to clear them and a
// page the decoder never reaches is never touched. Null on failure; the
// memory goes back through zeroedFree with the same size.
void* zeroedAlloc(size_t size);
void zeroedFree(void* p, size_t size);
// The PPMd model's heap: tens of MiB read at random, one dependent load after
// another, where the misses of the address translation cost about as much as
// those of the cache. Where large pages come without privileges (Linux's
// transparent huge pages) it asks for them; elsewhere it is zeroedAlloc.
// Zeroed; null on failure; the memory goes back through modelFree with the
// same size.
void* modelAlloc(size_t size);
void modelFree(void* p, size_t size);

// Secrets (passwords, keys). wipeMemory clears `size` bytes in a way the
// compiler may not drop as a dead store, also just before the memory is
// freed or goes out of scope.
void wipeMemory(void* data, size_t size);
// Called once the process holds a password: from then on a crash leaves no
// core dump with it, and other processes of the user cannot read its memory
// (Linux: not dumpable, core size 0). Nothing to do on Windows.
void keepSecretsFromDumps();

// Milliseconds since some fixed point.
uint32 tickCount();
[[noreturn]] void exitProcess(int code);

}  // namespace os
