// Win32 half of the extraction calls: SetFileTime on the handle, MoveFileA,
// the token privileges and SetFileSecurity.
#include <windows.h>

#include "os/os_extract.h"

namespace os {

namespace {

FILETIME toFiletime(uint64 value) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(value & 0xFFFFFFFFu);
  ft.dwHighDateTime = DWORD(value >> 32);
  return ft;
}

// One privilege enabled on an open token; true when the adjustment succeeded
// and the system reported no partial result.
bool enablePrivilege(HANDLE token, const char* privilege) {
  TOKEN_PRIVILEGES tp;
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, privilege, &tp.Privileges[0].Luid)) return false;
  if (!AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr)) return false;
  return GetLastError() == ERROR_SUCCESS;
}

}  // namespace

bool setHandleTimes(FileHandle h, const uint64* creation, const uint64* access, const uint64* write) {
  FILETIME c, a, w;
  if (creation != nullptr) c = toFiletime(*creation);
  if (access != nullptr) a = toFiletime(*access);
  if (write != nullptr) w = toFiletime(*write);
  return SetFileTime(reinterpret_cast<HANDLE>(h), creation != nullptr ? &c : nullptr,
                     access != nullptr ? &a : nullptr, write != nullptr ? &w : nullptr) != 0;
}

bool moveFileA(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool ntfsMetadataSupported() { return isNtFamily(); }

bool enableSecurityPrivileges() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  bool saclAllowed = enablePrivilege(token, "SeSecurityPrivilege");
  enablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
  return saclAllowed;
}

bool setFileSecurityA(const char* name, uint32 info, const void* descriptor, size_t size) {
  return SetFileSecurityA(name, info, PSECURITY_DESCRIPTOR(const_cast<void*>(descriptor))) != 0;
}

bool setFileSecurityW(const wchar* name, uint32 info, const void* descriptor, size_t size) {
  return SetFileSecurityW(reinterpret_cast<LPCWSTR>(name), info,
                          PSECURITY_DESCRIPTOR(const_cast<void*>(descriptor))) != 0;
}

}  // namespace os
