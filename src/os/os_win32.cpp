// The Windows half of the OS seam: thin forwarding to the Win32 calls.
#include <windows.h>

#include "os/os.h"
#include "os/os_faults.h"
#include "os/os_shell.h"

namespace os {

namespace {

// FileHandle carries the HANDLE's bits unchanged, so a failed CreateFile comes back as
// INVALID_HANDLE_VALUE in FileHandle form and is not turned into another code.
HANDLE toHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }
FileHandle fromHandle(HANDLE h) { return reinterpret_cast<FileHandle>(h); }

// Others may always read the open file. They may write only when shareWrite is set, and they may
// never delete or rename it while it is open.
DWORD openShare(bool shareWrite) { return FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0); }

// forWriting true gives GENERIC_READ|GENERIC_WRITE; false gives read access only.
DWORD openAccess(bool forWriting) { return GENERIC_READ | (forWriting ? GENERIC_WRITE : 0); }

}  // namespace

// The modules import calls that only the NT family has (AttachConsole, from
// Windows XP on): the loader refuses them anywhere else, so whatever runs
// this is NT, and the older systems' branches fold away.
bool isNtFamily() { return true; }

// OPEN_EXISTING fails on a missing name rather than creating the file. The sequential-scan flag
// tells the cache the file is read from front to back.
FileHandle openFileA(const char* name, bool forWriting, bool shareWrite) {
  return fromHandle(CreateFileA(name, openAccess(forWriting), openShare(shareWrite), nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

FileHandle openFileW(const wchar* name, bool forWriting, bool shareWrite) {
  return fromHandle(CreateFileW(reinterpret_cast<LPCWSTR>(name), openAccess(forWriting), openShare(shareWrite), nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// A symbolic link or junction at the leaf is opened as itself, never
// followed, so nothing is written where it points.
FileHandle createFileA(const char* name) {
  // A due Create fault returns the invalid handle without calling CreateFileA, so no file is made
  // or emptied.
  if (faultDue(Fault::Create)) return kInvalidHandle;
  // CREATE_ALWAYS empties an existing file. While it is open, others may read it but not write or
  // delete it.
  return fromHandle(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

FileHandle createFileW(const wchar* name) {
  if (faultDue(Fault::Create)) return kInvalidHandle;
  return fromHandle(CreateFileW(reinterpret_cast<LPCWSTR>(name), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// CREATE_NEW fails for any object of the name, a reparse point included.
FileHandle createNewFileA(const char* name) {
  if (faultDue(Fault::Create)) return kInvalidHandle;
  // CREATE_NEW never touches an existing file; the call fails instead, with the reason in
  // lastError.
  return fromHandle(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

FileHandle createNewFileW(const wchar* name) {
  if (faultDue(Fault::Create)) return kInvalidHandle;
  return fromHandle(CreateFileW(reinterpret_cast<LPCWSTR>(name), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool closeFile(FileHandle h) { return CloseHandle(toHandle(h)) != 0; }

// done is set even on failure, to whatever ReadFile reported. A true result with done 0 is the end
// of a disk file.
bool readFile(FileHandle h, void* data, uint32 size, uint32* done) {
  DWORD n = 0;
  BOOL ok = ReadFile(toHandle(h), data, size, &n, nullptr);
  *done = n;
  return ok != 0;
}

bool writeFile(FileHandle h, const void* data, uint32 size, uint32* done) {
  // A due Write fault reports zero bytes written and failure without reaching the file.
  if (faultDue(Fault::Write)) {
    *done = 0;
    return false;
  }
  DWORD n = 0;
  BOOL ok = WriteFile(toHandle(h), data, size, &n, nullptr);
  *done = n;
  return ok != 0;
}

bool seekFile(FileHandle h, int64 offset, int origin, int64* newPos) {
  // The 64-bit offset is split into two halves: 0x100000010 goes as high 1 and low 0x10. origin is
  // passed straight on as the move method (0 start, 1 current, 2 end).
  LONG high = LONG(uint64(offset) >> 32);
  // A stale error value would turn a position whose low part is all ones into
  // a failure, so the value is cleared first.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(toHandle(h), LONG(uint32(uint64(offset))), &high, DWORD(origin));
  // INVALID_SET_FILE_POINTER is also the low part of real positions such as 0xFFFFFFFF, so only an
  // error code set by this call marks failure.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  // The position is rebuilt from the high word SetFilePointer updated and the low word it
  // returned.
  if (newPos != nullptr) *newPos = int64((uint64(uint32(high)) << 32) | low);
  return true;
}

bool truncateFile(FileHandle h) { return SetEndOfFile(toHandle(h)) != 0; }

// The current position is saved, the end of file is set at size bytes (growing or shrinking the
// file), and the position is restored. The restore is tried even when setting the end fails, and
// the result is true only if both succeed.
bool preallocateFile(FileHandle h, int64 size) {
  int64 pos = 0;
  if (!seekFile(h, 0, 1, &pos) || !seekFile(h, size, 0, nullptr)) return false;
  bool ok = SetEndOfFile(toHandle(h)) != 0;
  return seekFile(h, pos, 0, nullptr) && ok;
}

bool isDeviceFile(FileHandle h) {
  DWORD type = GetFileType(toHandle(h));
  // Consoles and other character devices count, and so do pipes; disk files and unknown types do
  // not.
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool deleteFileA(const char* name) { return DeleteFileA(name) != 0; }
bool deleteFileW(const wchar* name) { return DeleteFileW(reinterpret_cast<LPCWSTR>(name)) != 0; }

// The -1 length includes the terminator, so a successful result is terminated. On failure, such as
// a buffer too small, dst is emptied. dstSize counts wide units.
bool ansiToWide(const char* src, wchar* dst, int dstSize) {
  if (dstSize <= 0) return false;
  int n = MultiByteToWideChar(CP_ACP, 0, src, -1, reinterpret_cast<LPWSTR>(dst), dstSize);
  if (n == 0) dst[0] = 0;
  return n != 0;
}

bool wideToAnsi(const wchar* src, char* dst, int dstSize) {
  if (dstSize <= 0) return false;
  // The null default-character arguments let the system's default character stand in for anything
  // the code page lacks; failure, such as a buffer too small, empties dst.
  int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(src), -1, dst, dstSize, nullptr, nullptr);
  if (n == 0) dst[0] = 0;
  return n != 0;
}

void oemToAnsiBuff(const char* src, char* dst, uint32 count) { OemToCharBuffA(src, dst, count); }
void ansiToOemBuff(const char* src, char* dst, uint32 count) { CharToOemBuffA(src, dst, count); }

// Going through byte keeps a character above 0x7F from sign-extending into the high word, which
// would make CharUpperA take the value for a string pointer.
char charUpperAnsi(char c) {
  // CharUpperA takes a single character in the low word of its argument.
  return char(byte(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(byte(c)))))));
}

int compareNoCase(const char* a, int lenA, const char* b, int lenB) {
  int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, lenA, b, lenB);
  // CompareStringA returns 1, 2 or 3 for less, equal and greater; subtracting 2 gives -1, 0 or 1.
  // A failed call (0) reads as less.
  return r == 0 ? -1 : r - 2;
}

// All 256 flags are filled from the ANSI code page. The result is true only when the code page has
// characters longer than one byte; it is false also when GetCPInfo fails.
bool leadBytes(bool flags[256]) {
  for (int c = 0; c < 256; c++) flags[c] = IsDBCSLeadByte(BYTE(c)) != 0;
  CPINFO info;
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
}

bool createDirectoryA(const char* name) { return CreateDirectoryA(name, nullptr) != 0; }
bool createDirectoryW(const wchar* name) { return CreateDirectoryW(reinterpret_cast<LPCWSTR>(name), nullptr) != 0; }

uint32 getFileAttributesA(const char* name) { return GetFileAttributesA(name); }
uint32 getFileAttributesW(const wchar* name) { return GetFileAttributesW(reinterpret_cast<LPCWSTR>(name)); }

namespace {

bool isRegularAttributes(DWORD attributes) {
  // A missing name, a directory or a device is not regular; other attribute bits such as hidden or
  // read-only do not matter.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

bool isRegularFileA(const char* name) { return isRegularAttributes(GetFileAttributesA(name)); }
bool isRegularFileW(const wchar* name) {
  return isRegularAttributes(GetFileAttributesW(reinterpret_cast<LPCWSTR>(name)));
}

bool setFileAttributesA(const char* name, uint32 attributes) { return SetFileAttributesA(name, attributes) != 0; }
bool setFileAttributesW(const wchar* name, uint32 attributes) {
  return SetFileAttributesW(reinterpret_cast<LPCWSTR>(name), attributes) != 0;
}

bool getFullPathNameA(const char* src, char* out, uint32 size) {
  char* namePart;
  DWORD n = GetFullPathNameA(src, size, out, &namePart);
  // GetFullPathNameA returns the needed size, terminator included, when out is too small, and the
  // length without the terminator when the path fits. With size 10 and a 12-character path it
  // returns 13, which fails the test.
  return n != 0 && n < size;
}

namespace {

// FILETIME counts 100-nanosecond steps since 1601 and stores them as two 32-bit halves.
FILETIME toFileTime(uint64 t) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(t);
  ft.dwHighDateTime = DWORD(t >> 32);
  return ft;
}

uint64 fromFileTime(const FILETIME& ft) { return (uint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

}  // namespace

bool setFileTimesA(const char* name, const uint64* creation, const uint64* access, const uint64* write) {
  // Write access is what SetFileTime needs; backup semantics lets a directory be opened too.
  // Sharing read and write lets a file open elsewhere still be stamped.
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME c, a, w;
  // Each FILETIME is filled only when its pointer is given, and only filled ones reach
  // SetFileTime; a null pointer leaves that time unchanged.
  if (creation != nullptr) c = toFileTime(*creation);
  if (access != nullptr) a = toFileTime(*access);
  if (write != nullptr) w = toFileTime(*write);
  BOOL ok = SetFileTime(h, creation != nullptr ? &c : nullptr, access != nullptr ? &a : nullptr,
                        write != nullptr ? &w : nullptr);
  CloseHandle(h);
  return ok != 0;
}

bool fileTimeToLocal(uint64 utc, uint64* local) {
  FILETIME in = toFileTime(utc), out;
  if (!FileTimeToLocalFileTime(&in, &out)) return false;
  *local = fromFileTime(out);
  return true;
}

bool localToFileTime(uint64 local, uint64* utc) {
  FILETIME in = toFileTime(local), out;
  if (!LocalFileTimeToFileTime(&in, &out)) return false;
  *utc = fromFileTime(out);
  return true;
}

// The weekday is computed by the system, 0 being Sunday.
bool fileTimeToSystemTime(uint64 time, SystemTime* out) {
  FILETIME ft = toFileTime(time);
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) return false;
  out->year = st.wYear;
  out->month = st.wMonth;
  out->weekday = st.wDayOfWeek;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->milliseconds = st.wMilliseconds;
  return true;
}

bool systemTimeToFileTime(const SystemTime& in, uint64* out) {
  // Values that do not fit the WORD fields are out of range anyway.
  if (in.year < 0 || in.year > 0xFFFF || in.month < 0 || in.month > 0xFFFF || in.day < 0 || in.day > 0xFFFF ||
      in.hour < 0 || in.hour > 0xFFFF || in.minute < 0 || in.minute > 0xFFFF || in.second < 0 || in.second > 0xFFFF ||
      in.milliseconds < 0 || in.milliseconds > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SYSTEMTIME st;
  st.wYear = WORD(in.year);
  st.wMonth = WORD(in.month);
  // SystemTimeToFileTime ignores the weekday. Values within WORD range but out of calendar range,
  // such as month 13, are rejected there.
  st.wDayOfWeek = 0;
  st.wDay = WORD(in.day);
  st.wHour = WORD(in.hour);
  st.wMinute = WORD(in.minute);
  st.wSecond = WORD(in.second);
  st.wMilliseconds = WORD(in.milliseconds);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return false;
  *out = fromFileTime(ft);
  return true;
}

namespace {

// One template serves the narrow and wide find data, whose fields share names; the size joins its
// two 32-bit halves.
template <class Data>
void fillCommon(const Data& d, FindEntry* out) {
  out->attributes = d.dwFileAttributes;
  out->size = (uint64(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  out->creationTime = fromFileTime(d.ftCreationTime);
  out->accessTime = fromFileTime(d.ftLastAccessTime);
  out->writeTime = fromFileTime(d.ftLastWriteTime);
}

void fillW(const WIN32_FIND_DATAW& d, FindEntry* out) {
  fillCommon(d, out);
  size_t i = 0;
  // Names are cut to kNameSize-1 units and terminated. The narrow fields are emptied, so a caller
  // can tell which form holds the entry.
  for (; d.cFileName[i] != 0 && i + 1 < kNameSize; i++) out->wideName[i] = wchar(d.cFileName[i]);
  out->wideName[i] = 0;
  // The short name is capped at 13 units plus the terminator.
  for (i = 0; d.cAlternateFileName[i] != 0 && i + 1 < 14; i++) out->wideShortName[i] = wchar(d.cAlternateFileName[i]);
  out->wideShortName[i] = 0;
  out->name[0] = 0;
  out->shortName[0] = 0;
}

void fillA(const WIN32_FIND_DATAA& d, FindEntry* out) {
  fillCommon(d, out);
  // lstrcpynA copies at most count-1 characters and always terminates. The wide fields are emptied
  // for the same reason as in fillW.
  lstrcpynA(out->name, d.cFileName, kNameSize);
  lstrcpynA(out->shortName, d.cAlternateFileName, 14);
  out->wideName[0] = 0;
  out->wideShortName[0] = 0;
}

// Failure maps to nullptr, so callers test for null, and findClose skips it.
FindHandle toFind(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }

}  // namespace

// On failure out is left untouched, and lastError holds the reason, such as no matching file.
FindHandle findFirstA(const char* mask, FindEntry* out) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(mask, &d);
  if (h != INVALID_HANDLE_VALUE) fillA(d, out);
  return toFind(h);
}

FindHandle findFirstW(const wchar* mask, FindEntry* out) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(reinterpret_cast<LPCWSTR>(mask), &d);
  if (h != INVALID_HANDLE_VALUE) fillW(d, out);
  return toFind(h);
}

// False both when the entries run out and on error; out is then left untouched.
bool findNextA(FindHandle h, FindEntry* out) {
  WIN32_FIND_DATAA d;
  if (!FindNextFileA(h, &d)) return false;
  fillA(d, out);
  return true;
}

bool findNextW(FindHandle h, FindEntry* out) {
  WIN32_FIND_DATAW d;
  if (!FindNextFileW(h, &d)) return false;
  fillW(d, out);
  return true;
}

void findClose(FindHandle h) {
  if (h != nullptr) FindClose(h);
}

uint32 lastError() { return GetLastError(); }
void setLastError(uint32 code) { SetLastError(code); }

// Process heap, not zeroed. A due Allocation fault returns null without allocating.
void* heapAlloc(size_t size) { return faultDue(Fault::Allocation) ? nullptr : HeapAlloc(GetProcessHeap(), 0, size); }

void* heapRealloc(void* p, size_t size) {
  if (faultDue(Fault::Allocation)) return nullptr;
  // A null block is allocated fresh, since HeapReAlloc takes no null pointer. When reallocation
  // fails, the old block stays valid.
  if (p == nullptr) return HeapAlloc(GetProcessHeap(), 0, size);
  return HeapReAlloc(GetProcessHeap(), 0, p, size);
}

void heapFree(void* p) {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

// Committed pages are zero when first touched; nothing is written here.
void* zeroedAlloc(size_t size) {
  if (faultDue(Fault::Allocation)) return nullptr;
  // Zero is raised to 1 because VirtualAlloc refuses a zero size; the request is rounded up to
  // whole pages either way.
  return VirtualAlloc(nullptr, size != 0 ? size : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void zeroedFree(void* p, size_t) {
  // MEM_RELEASE frees the whole reservation and needs the base address with a size of 0, so the
  // size argument goes unused.
  if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
}

// Large pages need the lock-pages privilege, which an installer does not
// have: plain committed pages.
void* modelAlloc(size_t size) { return zeroedAlloc(size); }
void modelFree(void* p, size_t size) { zeroedFree(p, size); }

// SecureZeroMemory is not dropped by the optimizer even when the memory is never read again.
void wipeMemory(void* data, size_t size) { SecureZeroMemory(data, size); }

void keepSecretsFromDumps() {}

// Milliseconds since system start, wrapping at 32 bits; differences taken in unsigned arithmetic
// stay correct across the wrap.
uint32 tickCount() { return GetTickCount(); }

void exitProcess(int code) {
  // Buffered output is written before ExitProcess ends the process.
  flushOutput();
  ExitProcess(UINT(code));
}

}  // namespace os
