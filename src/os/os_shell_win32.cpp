// The Win32 half of the shell's OS seam: the real services, narrow (ANSI)
// forms throughout, as the shell keeps its paths and texts narrow.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/os_random.h"
#include "os/os_shell.h"

namespace os {

namespace {

// Set by onControlKey on Ctrl+C or Ctrl+Break, polled by readTerminalLine and cleared only by
// takeBreakRequest.
volatile LONG gBreakRequested = 0;
HANDLE gConsoleIn;  // null until findConsole, then possibly INVALID_HANDLE_VALUE
HANDLE gConsoleOut;
// Set on the first findConsole call, so the console is looked for once, even when none is found.
bool gConsoleTried = false;
// Whether gConsoleIn and gConsoleOut are consoles, asked once: a handle does
// not change its kind, and the question costs a call into the system for
// every log line and progress step.
bool gConsoleInIsConsole = false;
bool gConsoleOutIsConsole = false;

// Example: "abcdef" with size 4 gives "abc".
void copyCut(const char* src, char* out, int size) {
  if (size <= 0) return;
  size_t n = strlen(src);
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  memcpy(out, src, n);
  out[n] = 0;
}

// GetStdHandle can report a missing handle as null or as INVALID_HANDLE_VALUE, and CreateFileA
// reports failure as the latter, so both count as no handle.
bool isUsable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

bool isConsole(HANDLE h) {
  DWORD mode;
  // GetConsoleMode succeeds only on a console handle, so a file or pipe gives false.
  return isUsable(h) && GetConsoleMode(h, &mode) != 0;
}

// The console of the program that started us, if it has one. A GUI module
// gets no console of its own; redirected standard handles are used as they
// are.
void attachConsole() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (isUsable(in)) gConsoleIn = in;
  if (isUsable(out)) gConsoleOut = out;
  // Standard handles take precedence; the parent's console is attached only when one of them is
  // missing, and only the missing side is then opened on CONIN$ or CONOUT$.
  if (isUsable(gConsoleIn) && isUsable(gConsoleOut)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!isUsable(gConsoleIn))
    gConsoleIn = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (!isUsable(gConsoleOut))
    gConsoleOut = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
}

void findConsole() {
  if (gConsoleTried) return;
  gConsoleTried = true;
  attachConsole();
  gConsoleInIsConsole = isConsole(gConsoleIn);
  gConsoleOutIsConsole = isConsole(gConsoleOut);
}

// Output to a file or pipe waits here (see flushOutput): a silent run
// writes a log line per file.
constexpr DWORD kPendingSize = 8192;
// Holds text bound for a non-console gConsoleOut until the buffer is full, a flush is due, or the
// program exits.
char gPending[kPendingSize];
DWORD gPendingSize = 0;
// Tick count when the first byte of the current batch arrived; flushOutput(true) measures the
// delay from it.
DWORD gPendingSince = 0;
bool gFlushAtExit = false;

void flushAtExit() { flushOutput(); }

void appendPending(const char* text) {
  // The exit hook is registered once, on the first buffered text, so text still pending at exit is
  // written.
  if (!gFlushAtExit) {
    gFlushAtExit = true;
    atexit(flushAtExit);
  }
  for (; *text != 0; text++) {
    // A full buffer is written out before the next byte is stored, so longer text goes out in
    // several writes.
    if (gPendingSize == kPendingSize) flushOutput();
    if (gPendingSize == 0) gPendingSince = GetTickCount();
    gPending[gPendingSize++] = *text;
  }
}

// Paths to remove when the program is interrupted (see removeOnInterrupt),
// converted when they are set.
wchar_t gCleanupPaths[kInterruptPaths][MAX_PATH * 4];
// Nonzero when the matching slot of gCleanupPaths holds a path; it is changed atomically because
// onEndingEvent reads it on another thread.
volatile LONG gCleanupSet[kInterruptPaths];
volatile LONG gInterrupted = 0;
bool gCleanupHandler = false;

// Runs on a thread of its own while the program goes on. Ctrl+C and
// Ctrl+Break: the program sees interruptRequested() at its next read and
// cleans up itself (its files are open, and an open file cannot be removed
// from here). Closing the console, logging off, shutting down: the system
// ends the process a few seconds after this returns, so it waits for the
// program to finish its clean-up, then removes what is left and lets the
// process end.
BOOL WINAPI onEndingEvent(DWORD type) {
  InterlockedExchange(&gInterrupted, 1);
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
  // Gives the program three seconds to close and remove its own files before whatever is left is
  // deleted.
  Sleep(3000);
  for (int i = 0; i < kInterruptPaths; i++)
    if (gCleanupSet[i]) DeleteFileW(gCleanupPaths[i]);
  // FALSE passes the event on, so the default handling ends the process.
  return FALSE;
}

BOOL WINAPI onControlKey(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    InterlockedExchange(&gBreakRequested, 1);
    // TRUE marks the key as handled, so the process goes on.
    return TRUE;
  }
  return FALSE;
}

// Any root other than LocalMachine maps to the current user's hive.
HKEY rootKey(ConfigRoot root) { return root == ConfigRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

void setProcessArguments(int, char**) {}

void getCommandLine(char* out, int size) {
  const char* line = GetCommandLineA();
  copyCut(line != nullptr ? line : "", out, size);
}

bool getModulePath(char* out, int size) {
  DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
  if (n == 0 || n >= static_cast<DWORD>(size)) {
    // A cut name is zero-terminated at size - 1 and still gives true; only a failed call gives
    // false, with an empty text.
    if (size > 0) out[n == 0 ? 0 : size - 1] = 0;
    return n != 0;
  }
  return true;
}

char pathSeparator() { return '\\'; }

bool isWindows() { return true; }

bool hasDialogResource(const char* name) { return FindResourceA(nullptr, name, MAKEINTRESOURCEA(5)) != nullptr; }

bool loadStringResource(int id, char* out, int size) {
  if (size > 0) out[0] = 0;
  return LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), out, size) > 0;
}

char thousandsSeparator() {
  // Zero means not yet asked, so the locale is read once and only the first character of its
  // separator is kept, with ',' when the call fails or returns empty text.
  static char separator = 0;
  if (separator == 0) {
    char text[8] = {0};
    separator =
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof(text)) > 0 && text[0] != 0 ? text[0] : ',';
  }
  return separator;
}

bool setEnvironmentVariable(const char* name, const char* value) { return SetEnvironmentVariableA(name, value) != 0; }

bool getEnvironmentVariable(const char* name, char* out, int size) {
  DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
  // GetEnvironmentVariableA returns 0 for a missing variable and the needed size when out is too
  // small; both give false and an empty text, so an empty value also reads as missing.
  if (n == 0 || n >= static_cast<DWORD>(size)) {
    if (size > 0) out[0] = 0;
    return false;
  }
  return true;
}

void expandEnvironment(const char* src, char* out, int size) {
  // Static, and shared by every call.
  static char buffer[32768];
  DWORD n = ExpandEnvironmentStringsA(src, buffer, sizeof(buffer));
  // n counts the terminating zero; when expansion fails or needs more than the buffer, src is
  // copied unexpanded.
  copyCut(n != 0 && n <= sizeof(buffer) ? buffer : src, out, size);
}

bool getTempFolder(char* out, int size) {
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof(buffer), buffer);
  // GetTempPathA returns the needed size when the buffer is too small, so a value above the buffer
  // size means failure.
  if (n == 0 || n > sizeof(buffer)) {
    if (size > 0) out[0] = 0;
    return false;
  }
  copyCut(buffer, out, size);
  return true;
}

bool createPrivateTempFolder(const char* prefix, char* out, int size) {
  if (size > 0) out[0] = 0;
  char base[MAX_PATH + 1];
  if (!getTempFolder(base, sizeof(base))) return false;
  // CreateDirectory fails on any existing name, a link or junction
  // included; the user's temporary folder keeps others out.
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Each attempt turns 8 random bytes into 8 digits and tries base + prefix + suffix; only a name
  // that already exists leads to another try, up to 100.
  for (int attempt = 0; attempt < 100; attempt++) {
    byte random[8];
    if (!randomBytes(random, sizeof(random))) return false;
    char suffix[sizeof(random) + 1];
    for (size_t i = 0; i < sizeof(random); i++) suffix[i] = kDigits[random[i] % 36];
    suffix[sizeof(random)] = 0;
    char name[MAX_PATH * 2];
    int n = snprintf(name, sizeof(name), "%s%s%s", base, prefix, suffix);
    // A name that would not fit out fails at once rather than being cut.
    if (n < 0 || n >= size || n >= int(sizeof(name))) return false;
    if (CreateDirectoryA(name, nullptr)) {
      // n + 1 copies the terminating zero, and n < size was checked above.
      memcpy(out, name, size_t(n) + 1);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool getCurrentFolder(char* out, int size) {
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
  if (n == 0 || n >= static_cast<DWORD>(size)) {
    if (size > 0) out[0] = 0;
    return false;
  }
  return true;
}

bool setCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) != 0; }

bool readConfigString(ConfigRoot root, const char* key, const char* name, char* out, int size) {
  if (size > 0) out[0] = 0;
  HKEY h;
  if (RegOpenKeyExA(rootKey(root), key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
  // bytes goes in as the size of out and comes back as the number of bytes stored.
  DWORD type = 0, bytes = static_cast<DWORD>(size);
  LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    if (size > 0) out[0] = 0;
    return false;
  }
  // A stored string need not end in a zero.
  if (size > 0) out[bytes < static_cast<DWORD>(size) ? bytes : size - 1] = 0;
  // Example: "abc" stored without a zero gives bytes 3, so out[3] ends it; a value that fills all
  // size bytes has its last byte replaced by the zero.
  return true;
}

bool writeConfigString(ConfigRoot root, const char* key, const char* name, const char* value) {
  HKEY h;
  DWORD disposition;
  if (RegCreateKeyExA(rootKey(root), key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h, &disposition) !=
      ERROR_SUCCESS)
    return false;
  LONG rc =
      RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

bool getSpecialFolder(SpecialFolder which, char* out, int size) {
  char buffer[MAX_PATH + 1];
  // which is passed as the folder id; FALSE asks that the folder not be created.
  if (!SHGetSpecialFolderPathA(nullptr, buffer, static_cast<int>(which), FALSE)) {
    if (size > 0) out[0] = 0;
    return false;
  }
  copyCut(buffer, out, size);
  return true;
}

bool createShortcutFile(const char* target, const char* linkFile, const char* description, const char* arguments,
                        const char* iconFile, const char* workingFolder) {
  // CoUninitialize is called only when this call succeeded, S_FALSE for an already initialised
  // thread included, which keeps the counts balanced.
  HRESULT init = CoInitialize(nullptr);
  bool ok = false;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(target);
    link->SetDescription(description);
    if (iconFile != nullptr) link->SetIconLocation(iconFile, 0);
    if (arguments != nullptr) link->SetArguments(arguments);
    if (workingFolder != nullptr) link->SetWorkingDirectory(workingFolder);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      WCHAR wide[MAX_PATH];
      // IPersistFile::Save takes a wide path, so the name goes from the ANSI code page to UTF-16;
      // a failed conversion leaves ok false.
      if (MultiByteToWideChar(CP_ACP, 0, linkFile, -1, wide, MAX_PATH) != 0) ok = SUCCEEDED(file->Save(wide, TRUE));
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

void notifyFolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }

bool startProgram(const char* file, const char* parameters, const char* verb, bool errorDialogs,
                  ProcessHandle* process) {
  SHELLEXECUTEINFOA info;
  memset(&info, 0, sizeof(info));
  info.cbSize = sizeof(info);
  // NOCLOSEPROCESS returns the process handle, which the caller gives back with closeProcess;
  // DDEWAIT lets a DDE conversation finish before the call returns.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_CONNECTNETDRV;
  if (!errorDialogs) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.nShow = SW_SHOWNORMAL;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  // What this process wrote comes before what the program writes.
  flushOutput();
  bool ok = ShellExecuteExA(&info) != 0;
  // On failure the caller gets kNoProcess, which the wait and close functions here skip.
  if (process != nullptr) *process = ok ? reinterpret_cast<ProcessHandle>(info.hProcess) : kNoProcess;
  return ok;
}

bool isProgramFile(const char*) { return false; }

void waitForInputIdle(ProcessHandle process, uint32 milliseconds) {
  if (process != kNoProcess) WaitForInputIdle(reinterpret_cast<HANDLE>(process), milliseconds);
}

bool waitForProcess(ProcessHandle process, uint32 milliseconds) {
  if (process == kNoProcess) return true;
  // No process counts as finished, and only a timeout gives false; a failed wait also returns
  // true.
  return WaitForSingleObject(reinterpret_cast<HANDLE>(process), milliseconds) != WAIT_TIMEOUT;
}

void closeProcess(ProcessHandle process) {
  if (process != kNoProcess) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void sleep(uint32 milliseconds) { Sleep(milliseconds); }

bool deleteTree(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Read-only is cleared first because DeleteFileA refuses a read-only file.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  // A link to a folder (junction or symbolic link) is removed as a folder
  // without entering it: what it points to stays.
  bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(path) != 0;
  if (link) return RemoveDirectoryA(path) != 0;
  size_t n = strlen(path);
  char mask[MAX_PATH * 4];
  // path, then "\\*" and its zero, needs n + 3 bytes.
  if (n + 3 > sizeof(mask)) return false;
  memcpy(mask, path, n);
  memcpy(mask + n, "\\*", 3);
  bool ok = true;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(mask, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const char* name = found.cFileName;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      char child[MAX_PATH * 4];
      // A child name that does not fit is skipped and marks the result as failed, while the other
      // children are still removed.
      if (n + 1 + strlen(name) + 1 > sizeof(child)) {
        ok = false;
        continue;
      }
      memcpy(child, path, n);
      child[n] = '\\';
      strcpy(child + n + 1, name);
      if (!deleteTree(child)) ok = false;
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  // The folder is removed last, once emptied; true needs it and every child gone.
  return RemoveDirectoryA(path) != 0 && ok;
}

bool moveFile(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool deleteAtRestart(const char* path) { return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0; }

// Never: the modules need Windows XP or later to load (isNtFamily).
bool isNt4() { return false; }

int messageBox(const char* text, const char* caption, int type) {
  flushOutput();
  // Pending output is written first, so it comes before the box.
  return MessageBoxA(nullptr, text, caption, static_cast<UINT>(type) | MB_SETFOREGROUND);
}

void dispatchOneMessage() {
  MSG msg;
  // At most one message is handled per call.
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void dropOneMessage() {
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
}

bool hasTerminal() {
  findConsole();
  // Both ends must be consoles, so redirecting either one gives false.
  return gConsoleInIsConsole && gConsoleOutIsConsole;
}

bool hasOutput() {
  findConsole();
  // Standard error alone is enough, since writeOutput falls back between the two.
  return isUsable(gConsoleOut) || isUsable(GetStdHandle(STD_ERROR_HANDLE));
}

bool isTerminalOutput() {
  findConsole();
  return gConsoleOutIsConsole;
}

void flushOutput(bool onlyIfDue) {
  if (gPendingSize == 0) return;
  // The unsigned subtraction survives the wrap of GetTickCount: a batch begun at 0xFFFFFF00 and
  // checked at 0x100 is 512 ms old.
  if (onlyIfDue && GetTickCount() - gPendingSince < kOutputDelay) return;
  DWORD size = gPendingSize, done;
  // The size is cleared before the write, so a failed write drops the text rather than retrying
  // it.
  gPendingSize = 0;
  WriteFile(gConsoleOut, gPending, size, &done, nullptr);
}

void writeOutput(const char* text, bool toError) {
  findConsole();
  // Error text goes to standard error when it exists, otherwise to the same output as normal text.
  HANDLE h = toError ? GetStdHandle(STD_ERROR_HANDLE) : gConsoleOut;
  if (!isUsable(h)) h = gConsoleOut;
  if (!isUsable(h)) return;
  // Only a redirected gConsoleOut is buffered; every other write first sends what is pending, so
  // text keeps its order.
  if (h == gConsoleOut && !gConsoleOutIsConsole) {
    appendPending(text);
    return;
  }
  flushOutput();
  DWORD done;
  // gConsoleOut reaching this line is a console; other handles are asked each time.
  if (h == gConsoleOut || isConsole(h)) WriteConsoleA(h, text, static_cast<DWORD>(strlen(text)), &done, nullptr);
  else WriteFile(h, text, static_cast<DWORD>(strlen(text)), &done, nullptr);
}

void writeOutputUtf8(const char* text, bool toError) {
  findConsole();
  flushOutput();
  HANDLE h = toError ? GetStdHandle(STD_ERROR_HANDLE) : gConsoleOut;
  if (!isUsable(h)) h = gConsoleOut;
  if (!isUsable(h)) return;
  int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  // units includes the terminating zero, so 1 or less means empty text or a failed conversion.
  if (units <= 1) return;
  auto* wide = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, units * sizeof(wchar_t)));
  if (wide == nullptr) return;
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units);
  DWORD done;
  // A console takes UTF-16 directly; a file or pipe gets the text in the ANSI code page, with the
  // zero left out of the count.
  if (isConsole(h)) {
    WriteConsoleW(h, wide, static_cast<DWORD>(units - 1), &done, nullptr);
  } else {
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* ansi = bytes > 1 ? static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes)) : nullptr;
    if (ansi != nullptr) {
      WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, bytes, nullptr, nullptr);
      WriteFile(h, ansi, static_cast<DWORD>(bytes - 1), &done, nullptr);
      HeapFree(GetProcessHeap(), 0, ansi);
    }
  }
  HeapFree(GetProcessHeap(), 0, wide);
}

int terminalColumns() {
  findConsole();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (isUsable(gConsoleOut) && GetConsoleScreenBufferInfo(gConsoleOut, &info)) {
    // The width of the visible window, not of the screen buffer; 80 when gConsoleOut is not a
    // console.
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

bool terminalHasStyles() { return false; }

bool readTerminalLine(char* out, int size, bool echo) {
  if (size > 0) out[0] = 0;
  findConsole();
  flushOutput();
  if (!isUsable(gConsoleIn)) return false;
  DWORD mode = 0;
  bool console = GetConsoleMode(gConsoleIn, &mode) != 0;
  // Echo is turned off only on a console, and the old mode is restored after the read.
  if (console && !echo) SetConsoleMode(gConsoleIn, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  int n = 0;
  bool ok = true, any = false;
  for (;;) {
    char c;
    DWORD got = 0;
    // One character at a time, so nothing past the newline is taken from the input.
    BOOL rc = console ? ReadConsoleA(gConsoleIn, &c, 1, &got, nullptr) : ReadFile(gConsoleIn, &c, 1, &got, nullptr);
    // A break request ends the read with false but leaves the flag for takeBreakRequest.
    if (!rc || gBreakRequested != 0) {
      ok = false;
      break;
    }
    if (got == 0) {
      // At end of input a line without a newline still counts, but reading nothing gives false.
      ok = any;
      break;
    }
    any = true;
    if (c == '\n') break;
    // '\r' is dropped, and characters beyond size - 1 are read and discarded up to the newline.
    if (c != '\r' && n < size - 1) out[n++] = c;
  }
  if (size > 0) out[n] = 0;
  if (console && !echo) {
    SetConsoleMode(gConsoleIn, mode);
    // The user's Enter was not echoed, so a line break is written in its place.
    writeOutput("\r\n", false);
  }
  return ok;
}

// From here Ctrl+C and Ctrl+Break only set gBreakRequested.
void watchBreakKey() { SetConsoleCtrlHandler(onControlKey, TRUE); }

void removeOnInterrupt(int slot, const char* utf8Path) {
  if (slot < 0 || slot >= kInterruptPaths) return;
  // The slot is cleared before its path is rewritten, so onEndingEvent never deletes a
  // half-converted path; an empty path or a failed conversion leaves it cleared.
  InterlockedExchange(&gCleanupSet[slot], 0);
  if (*utf8Path == 0 || MultiByteToWideChar(CP_UTF8, 0, utf8Path, -1, gCleanupPaths[slot], MAX_PATH * 4) == 0) return;
  InterlockedExchange(&gCleanupSet[slot], 1);
  // The ending handler is installed once, on the first path set.
  if (gCleanupHandler) return;
  gCleanupHandler = true;
  SetConsoleCtrlHandler(onEndingEvent, TRUE);
}

// Exchanging 0 for 0 reads the flag atomically without changing it.
bool interruptRequested() { return InterlockedCompareExchange(&gInterrupted, 0, 0) != 0; }

// Reads and clears the flag in one step, so each break is reported once.
bool takeBreakRequest() { return InterlockedExchange(&gBreakRequested, 0) != 0; }

}  // namespace os
