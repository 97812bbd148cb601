// The Windows half of the OS seam: thin forwarding to the Win32 calls.
#include <windows.h>

#include "os/os.h"

namespace os {

namespace {

HANDLE toHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }
FileHandle fromHandle(HANDLE h) { return reinterpret_cast<FileHandle>(h); }

DWORD openShare(bool shareWrite) {
  return FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
}

DWORD openAccess(bool forWriting) {
  return GENERIC_READ | (forWriting ? GENERIC_WRITE : 0);
}

}  // namespace

bool isNtFamily() {
  static int nt = -1;
  if (nt < 0) {
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    nt = GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
#pragma GCC diagnostic pop
  }
  return nt == 1;
}

FileHandle openFileA(const char* name, bool forWriting, bool shareWrite) {
  return fromHandle(CreateFileA(name, openAccess(forWriting), openShare(shareWrite), nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

FileHandle openFileW(const wchar* name, bool forWriting, bool shareWrite) {
  return fromHandle(CreateFileW(reinterpret_cast<LPCWSTR>(name), openAccess(forWriting),
                                openShare(shareWrite), nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

FileHandle createFileA(const char* name) {
  return fromHandle(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, 0, nullptr));
}

FileHandle createFileW(const wchar* name) {
  return fromHandle(CreateFileW(reinterpret_cast<LPCWSTR>(name), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
}

bool closeFile(FileHandle h) { return CloseHandle(toHandle(h)) != 0; }

bool readFile(FileHandle h, void* data, uint32 size, uint32* done) {
  DWORD n = 0;
  BOOL ok = ReadFile(toHandle(h), data, size, &n, nullptr);
  *done = n;
  return ok != 0;
}

bool writeFile(FileHandle h, const void* data, uint32 size, uint32* done) {
  DWORD n = 0;
  BOOL ok = WriteFile(toHandle(h), data, size, &n, nullptr);
  *done = n;
  return ok != 0;
}

bool seekFile(FileHandle h, int64 offset, int origin, int64* newPos) {
  LONG high = LONG(uint64(offset) >> 32);
  // A stale error value would turn a position whose low part is all ones into
  // a failure, so the value is cleared first.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(toHandle(h), LONG(uint32(uint64(offset))), &high, DWORD(origin));
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  if (newPos != nullptr) *newPos = int64((uint64(uint32(high)) << 32) | low);
  return true;
}

bool truncateFile(FileHandle h) { return SetEndOfFile(toHandle(h)) != 0; }

bool isDeviceFile(FileHandle h) {
  DWORD type = GetFileType(toHandle(h));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool deleteFileA(const char* name) { return DeleteFileA(name) != 0; }
bool deleteFileW(const wchar* name) { return DeleteFileW(reinterpret_cast<LPCWSTR>(name)) != 0; }

bool ansiToWide(const char* src, wchar* dst, int dstSize) {
  if (dstSize <= 0) return false;
  int n = MultiByteToWideChar(CP_ACP, 0, src, -1, reinterpret_cast<LPWSTR>(dst), dstSize);
  if (n == 0) dst[0] = 0;
  return n != 0;
}

bool wideToAnsi(const wchar* src, char* dst, int dstSize) {
  if (dstSize <= 0) return false;
  int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(src), -1, dst, dstSize,
                              nullptr, nullptr);
  if (n == 0) dst[0] = 0;
  return n != 0;
}

uint32 lastError() { return GetLastError(); }
void setLastError(uint32 code) { SetLastError(code); }

void* heapAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void* heapRealloc(void* p, size_t size) {
  if (p == nullptr) return HeapAlloc(GetProcessHeap(), 0, size);
  return HeapReAlloc(GetProcessHeap(), 0, p, size);
}

void heapFree(void* p) {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

uint32 tickCount() { return GetTickCount(); }

void exitProcess(int code) { ExitProcess(UINT(code)); }

}  // namespace os
