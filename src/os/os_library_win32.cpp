// Win32 half of the library calls. SetDefaultDllDirectories and the
// LOAD_LIBRARY_SEARCH_* flags exist from Windows 8 on, and on Vista and 7
// with update KB2533623; older systems get the full path of the system
// folder instead, which no search can redirect.
#include <windows.h>

#include <cstring>

#include "os/os_library.h"

namespace os {

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
#endif

bool gSearchFlagsWork = false;

}  // namespace

void restrictLibrarySearch() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  auto setDirectories =
      reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDirectories != nullptr && setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    gSearchFlagsWork = true;
    return;
  }
  // Without it, at least the current folder leaves the search.
  using SetDirectory = BOOL(WINAPI*)(LPCWSTR);
  auto setDirectory =
      reinterpret_cast<SetDirectory>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (setDirectory != nullptr) setDirectory(L"");
}

void* loadSystemLibrary(const char* name) {
  wchar_t wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH) == 0) return nullptr;
  HMODULE library = LoadLibraryExW(wide, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library != nullptr || gSearchFlagsWork) return library;
  // The flag is unknown on this system: name the file in the system folder.
  wchar_t path[MAX_PATH * 2];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  size_t length = wcslen(wide);
  if (n + 1 + length + 1 > sizeof(path) / sizeof(path[0])) return nullptr;
  path[n] = L'\\';
  memcpy(path + n + 1, wide, (length + 1) * sizeof(wchar_t));
  return LoadLibraryW(path);
}

}  // namespace os
