// Win32 half of the extraction calls: SetFileTime on the handle, MoveFileA,
// the token privileges and SetFileSecurity. Links are reparse points: the
// attributes of a name are those of the link itself, never of its target.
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

bool isLinkAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool isLinkA(const char* name) { return isLinkAttributes(GetFileAttributesA(name)); }

bool isLinkW(const wchar* name) { return isLinkAttributes(GetFileAttributesW(reinterpret_cast<LPCWSTR>(name))); }

// A link to a folder (a junction or a folder symbolic link) is removed as a
// folder, which takes away the link and leaves the target's content alone.
bool removeLinkA(const char* name) {
  DWORD attributes = GetFileAttributesA(name);
  if (!isLinkAttributes(attributes)) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(name, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryA(name) != 0;
  return DeleteFileA(name) != 0;
}

bool removeLinkW(const wchar* name) {
  LPCWSTR wide = reinterpret_cast<LPCWSTR>(name);
  DWORD attributes = GetFileAttributesW(wide);
  if (!isLinkAttributes(attributes)) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(wide) != 0;
  return DeleteFileW(wide) != 0;
}

bool setHandleTimes(FileHandle h, const uint64* creation, const uint64* access, const uint64* write) {
  FILETIME c, a, w;
  if (creation != nullptr) c = toFiletime(*creation);
  if (access != nullptr) a = toFiletime(*access);
  if (write != nullptr) w = toFiletime(*write);
  return SetFileTime(reinterpret_cast<HANDLE>(h), creation != nullptr ? &c : nullptr, access != nullptr ? &a : nullptr,
                     write != nullptr ? &w : nullptr) != 0;
}

bool moveFileA(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool newFileHasAttributes(const char* name, const wchar* wideName, uint32 attributes) {
  DWORD now = wideName != nullptr && *wideName != 0 && isNtFamily()
                  ? GetFileAttributesW(reinterpret_cast<LPCWSTR>(wideName))
                  : GetFileAttributesA(name);
  return now != INVALID_FILE_ATTRIBUTES && now == attributes;
}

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
  return SetFileSecurityW(reinterpret_cast<LPCWSTR>(name), info, PSECURITY_DESCRIPTOR(const_cast<void*>(descriptor))) !=
         0;
}

}  // namespace os
