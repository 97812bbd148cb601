// The prompts of the start window: password, next volume, replace, rename,
// license, and the system's folder and file choosers. Each prompt is a
// modal dialog owned by the start window; a prompt that cannot be opened
// answers Cancel.
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "os/os_library.h"
#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/find_file.h"
#include "platform/memory.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "shell/script.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/ui/dialog_template.h"
#include "shell/ui/text_view.h"
#include "shell/ui/ui_test_access.h"
#include "shell/ui/window_frontend.h"

namespace {

constexpr DWORD kPromptStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kNameField = ES_AUTOHSCROLL | WS_BORDER;
constexpr DWORD kField = kNameField | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kPath = SS_PATHELLIPSIS | SS_NOPREFIX;
using C = DialogClass;

// clang-format off
const DialogItem kPasswordItems[] = {
    {-1,       C::Static, 0, {6, 8, 170, 8},   SS_LEFT,              "&Enter password for the encrypted file:"},
    {101,      C::Edit,   0, {6, 26, 170, 12}, ES_PASSWORD | kField, nullptr},
    {IDOK,     C::Button, 0, {36, 48, 50, 14}, kDefaultButton,       "OK"},
    {IDCANCEL, C::Button, 0, {96, 48, 50, 14}, kButton,              "Cancel"},
    {102,      C::Static, 0, {6, 16, 170, 8},  SS_LEFT | kPath,      nullptr},
};

const DialogItem kNextVolumeItems[] = {
    {-1,       C::Button, 0, {6, 4, 182, 107},   BS_GROUPBOX,    nullptr},
    {-1,       C::Static, 0, {13, 16, 168, 16},  SS_LEFT,        "You need to have the following volume to continue "
                                                                 "extraction:"},
    {101,      C::Edit,   0, {13, 53, 168, 12},  kField,         nullptr},
    {102,      C::Button, 0, {131, 36, 50, 14},  kButton,        "&Browse..."},
    {-1,       C::Static, 0, {13, 82, 168, 24},  SS_LEFT,        "Insert a disk with this volume and press \"OK\" to "
                                                                 "try again or press \"Cancel\" to break extraction"},
    {IDOK,     C::Button, 0, {42, 119, 50, 14},  kDefaultButton, "OK"},
    {IDCANCEL, C::Button, 0, {102, 119, 50, 14}, kButton,        "Cancel"},
};

// The buttons stand in two rows with room between them; the group box
// above them holds the two files.
const DialogItem kReplaceItems[] = {
    {-1,  C::Button, 0, {6, 3, 170, 109},   BS_GROUPBOX,       nullptr},
    {-1,  C::Static, 0, {13, 12, 156, 8},   SS_CENTER,         "The following file already exists"},
    {101, C::Static, 0, {13, 22, 156, 8},   SS_CENTER | kPath, nullptr},
    {-1,  C::Static, 0, {13, 36, 156, 8},   SS_LEFT,           "Would you like to replace the existing file"},
    {102, C::Static, 0, {14, 48, 18, 20},   SS_ICON,           nullptr},
    {104, C::Static, 0, {41, 49, 128, 8},   kLabel,            nullptr},
    {106, C::Static, 0, {41, 59, 128, 8},   kLabel,            nullptr},
    {-1,  C::Static, 0, {13, 73, 156, 8},   SS_LEFT,           "with this one"},
    {103, C::Static, 0, {14, 85, 18, 20},   SS_ICON,           nullptr},
    {105, C::Static, 0, {41, 86, 128, 8},   kLabel,            nullptr},
    {107, C::Static, 0, {41, 96, 128, 8},   kLabel,            nullptr},
    {108, C::Button, 0, {6, 118, 54, 14},   kDefaultButton,    "&Yes"},
    {111, C::Button, 0, {64, 118, 54, 14},  kButton,           "Yes to &All"},
    {110, C::Button, 0, {122, 118, 54, 14}, kButton,           "&Rename"},
    {109, C::Button, 0, {6, 136, 54, 14},   kButton,           "&No"},
    {112, C::Button, 0, {64, 136, 54, 14},  kButton,           "No to A&ll"},
    {113, C::Button, 0, {122, 136, 54, 14}, kButton,           "&Cancel"},
};

const DialogItem kRenameItems[] = {
    {102,      C::Edit,   0, {6, 49, 145, 12}, kField,                   nullptr},
    {IDOK,     C::Button, 0, {22, 74, 50, 14}, kDefaultButton,           "OK"},
    {IDCANCEL, C::Button, 0, {83, 74, 50, 14}, kButton,                  "Cancel"},
    {-1,       C::Static, 0, {6, 11, 145, 8},  SS_LEFT,                  "Rename file"},
    {101,      C::Edit,   0, {6, 22, 145, 12}, ES_READONLY | kNameField, nullptr},
    {-1,       C::Static, 0, {6, 38, 145, 8},  SS_LEFT,                  "to"},
    {-1,       C::Button, 0, {3, 2, 153, 67},  BS_GROUPBOX,              nullptr},
};

const DialogItem kLicenseItems[] = {
    {102,      C::Static, 0,               {6, 9, 61, 186},    SS_BITMAP | SS_REALSIZECONTROL, nullptr},
    {101,      C::Edit,   kItemClientEdge, {75, 9, 264, 186},  kTextPane,                      nullptr},
    {-1,       C::Static, 0,               {0, 201, 349, 1},   SS_ETCHEDHORZ,                  nullptr},
    {IDOK,     C::Button, kItemMnemonic,   {211, 207, 60, 14}, kButton,                        "Accept"},
    {IDCANCEL, C::Button, kItemMnemonic,   {278, 207, 60, 14}, kDefaultButton,                 "Decline"},
};
// clang-format on

// What a prompt does beyond its template.
enum : BYTE {
  kLimitField = 1,   // the field takes at most fieldSize - 1 characters
  kSecretField = 2,  // the field is emptied when the prompt closes
};
struct Prompt {
  DialogLayout dialog;
  BYTE nameIds[2];  // the controls that show the name (0: none)
  BYTE fieldId;     // the field read into the name buffer on OK, or 0
  BYTE flags;
  short fieldSize;  // bytes of the field's text with its end
};

const Prompt kPassword = {.dialog = {.name = "GETPASSWORD1",
                                     .caption = "Enter password",
                                     .rect = {38, 46, 183, 67},
                                     .style = kPromptStyle | DS_CENTER,
                                     .items = kPasswordItems,
                                     .count = countOf(kPasswordItems)},
                          .nameIds = {102},
                          .fieldId = 101,
                          .flags = kLimitField | kSecretField,
                          .fieldSize = kPasswordSize};
const Prompt kNextVolume = {.dialog = {.name = "ASKNEXTVOL",
                                       .caption = "Next volume is required",
                                       .rect = {59, 75, 194, 139},
                                       .style = kPromptStyle,
                                       .items = kNextVolumeItems,
                                       .count = countOf(kNextVolumeItems)},
                            .nameIds = {101},
                            .fieldId = 101,
                            .flags = kLimitField,
                            .fieldSize = kNameSize};
const Prompt kReplace = {.dialog = {.name = "REPLACEFILEDLG",
                                    .caption = "Confirm file replace",
                                    .rect = {52, 42, 182, 156},
                                    .style = kPromptStyle,
                                    .items = kReplaceItems,
                                    .count = countOf(kReplaceItems)},
                         .nameIds = {101}};
// The new name holds at most 79 characters.
const Prompt kRename = {.dialog = {.name = "RENAMEDLG",
                                   .caption = "Rename",
                                   .rect = {96, 82, 158, 93},
                                   .style = kPromptStyle,
                                   .items = kRenameItems,
                                   .count = countOf(kRenameItems)},
                        .nameIds = {101, 102},
                        .fieldId = 102,
                        .fieldSize = 80};
const Prompt kLicense = {.dialog = {.name = "LICENSEDLG",
                                    .caption = "License",
                                    .rect = {27, 47, 347, 224},
                                    .style = kPromptStyle | WS_MINIMIZEBOX | DS_CENTER,
                                    .items = kLicenseItems,
                                    .count = countOf(kLicenseItems)}};

// What the prompt's window procedure works on; `frontend` owns the prompt.
struct PromptState {
  const Prompt* prompt;
  WindowFrontend* frontend;
  char* name;  // the prompt's name buffer (fieldSize bytes) or the password
  const char* shownName;
  uint64 newSize;
  uint32 newDosTime;
  const char* text;  // the license text
  const char* caption;
};

// Centres a prompt on its owner (the start window), inside the work area
// of the owner's monitor; DS_CENTER would centre it on the monitor.
void centreOnOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner == nullptr || !IsWindowVisible(owner) || IsIconic(owner)) return;
  RECT o, d;
  GetWindowRect(owner, &o);
  GetWindowRect(dialog, &d);
  int width = d.right - d.left, height = d.bottom - d.top;
  int x = o.left + (o.right - o.left - width) / 2;
  int y = o.top + (o.bottom - o.top - height) / 2;
  MONITORINFO monitor;
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
  }
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void copyCut(const char* src, char* out, size_t size) {
  size_t n = strlen(src);
  if (n > size - 1) n = size - 1;
  memmove(out, src, n);
  out[n] = 0;
}

// A window text read back as ANSI, the flow's form, cut to `size` bytes.
void getItemText(HWND dialog, int id, char* out, int size) {
  wchar_t wide[kNameSize];
  char ansi[kNameSize * 2];
  GetDlgItemTextW(dialog, id, wide, kNameSize);
  if (!wideToAnsi(reinterpret_cast<const wchar*>(wide), ansi, sizeof(ansi))) ansi[0] = 0;
  copyCut(ansi, out, static_cast<size_t>(size));
  // The text may be a password.
  SecureZeroMemory(wide, sizeof(wide));
  SecureZeroMemory(ansi, sizeof(ansi));
}

// UTF-16 as UI text (ANSI, with UTF-8 runs for what the code page lacks).
void wideToUiText(const wchar_t* wide, char* out, size_t size) {
  size_t n = 0;
  for (const wchar_t* p = wide; *p != 0; p++) {
    uint32 u = *p;
    if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    }
    if (!appendUiChar(u, out, &n, size - 1)) break;
  }
  out[n] = 0;
}

// "modified on <date> <time>" of a DOS date-time, in the user's formats.
void formatTimeLine(uint32 dosTime, char* out, int size) {
  SYSTEMTIME t;
  memset(&t, 0, sizeof(t));
  t.wYear = static_cast<WORD>((dosTime >> 25) + 1980);
  t.wMonth = static_cast<WORD>((dosTime >> 21) & 15);
  t.wDay = static_cast<WORD>((dosTime >> 16) & 31);
  t.wHour = static_cast<WORD>((dosTime >> 11) & 31);
  t.wMinute = static_cast<WORD>((dosTime >> 5) & 63);
  t.wSecond = static_cast<WORD>((dosTime & 31) * 2);
  // The user's formats may hold characters the ANSI code page lacks: they
  // are taken in UTF-16 and join the line as UI text.
  wchar_t date[80] = L"", time[80] = L"";
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, 80) == 0) date[0] = 0;
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, time, 80) == 0) time[0] = 0;
  char dateText[400], timeText[400];
  wideToUiText(date, dateText, sizeof(dateText));
  wideToUiText(time, timeText, sizeof(timeText));
  snprintf(out, size, "%s %s %s", ui().loadText(kTextModifiedOn), dateText, timeText);
}

// The replace prompt's two files: the icon of the name, and the time and
// size of the existing file and of the new one. Sizes are the low 32 bits
// as a signed number; a folder shows none, and a new size of 0 is left out
// next to a folder.
void showReplaceDetails(HWND dialog, const PromptState* state) {
  const char* name = state->shownName;
  wchar_t wideName[kNameSize];
  toWindowText(name, wideName, kNameSize);
  SHFILEINFOW info;
  memset(&info, 0, sizeof(info));
  HICON icon = nullptr;
  if (SHGetFileInfoW(wideName, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_LARGEICON) != 0) icon = info.hIcon;
  if (icon != nullptr) sendItemMessage(dialog, 102, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  FindData found;
  if (!findOne(name, &found, nullptr)) return;
  if (icon != nullptr) sendItemMessage(dialog, 103, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  for (int added = 0; added < 2; added++) {
    char line[256];
    formatTimeLine(added ? state->newDosTime : found.dosTime, line, sizeof(line));
    setItemText(dialog, 106 + added, line);
    if (found.isFolder && (!added || state->newSize == 0)) continue;
    char number[24];
    formatNumber(static_cast<int32_t>(static_cast<uint32>(added ? state->newSize : found.size)), number,
                 os::thousandsSeparator());
    snprintf(line, sizeof(line), "%s %s", number, ui().loadText(kTextBytes));
    setItemText(dialog, 104 + added, line);
  }
}

// The next-volume prompt's Browse: the volume's own name is the first filter.
void browseForVolume(HWND dialog, const PromptState* state) {
  char mask[kNameSize];
  const char* base = state->name;
  for (const char* p = state->name; *p != 0; p++) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  copyCut(base, mask, sizeof(mask));
  char title[256];
  copyCut(ui().loadText(kTextNextVolume), title, sizeof(title));
  if (state->frontend->chooseFile(state->name, title, mask)) setItemText(dialog, 101, state->name);
}

int replaceResult(int button) {
  switch (button) {
    case 108:
      return kReplaceYes;
    case 109:
      return kReplaceNo;
    case 111:
      return kReplaceYesToAll;
    case 110:
      return kReplaceRename;
    case 113:
    case IDCANCEL:
      return kReplaceCancel;
    case 112:
      return kReplaceNoToAll;
  }
  return 0;
}

// The window procedure of every prompt. OK ends it with 1 (the replace
// prompt: its buttons with their answers), Cancel with 0.
INT_PTR CALLBACK promptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    centreOnOwner(dialog);
    auto* state = reinterpret_cast<PromptState*>(lParam);
    const Prompt& prompt = *state->prompt;
    for (int id : prompt.nameIds) {
      if (id == 0) continue;
      setItemText(dialog, id, state->shownName);
      keepLeftToRight(dialogItem(dialog, id));
    }
    if (prompt.flags & kLimitField) sendItemMessage(dialog, prompt.fieldId, EM_LIMITTEXT, prompt.fieldSize - 1, 0);
    INT_PTR result = TRUE;
    if (&prompt == &kReplace) showReplaceDetails(dialog, state);
    if (&prompt == &kLicense) {
      showPicture(dialog, 102);
      if (state->caption[0] != 0) setWindowText(dialog, state->caption);
      showTextInControl(dialogItem(dialog, 101), state->text);
      // The reader starts in the text; Enter declines until Accept is chosen.
      sendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
      SetFocus(dialogItem(dialog, 101));
      result = FALSE;  // the focus is set
    }
    // Tells the test hook, if any, that the prompt is ready.
    if (DialogHook hook = dialogHook()) hook(prompt.dialog.name, dialog);
    return result;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  const Prompt& prompt = *state->prompt;
  int id = LOWORD(wParam);
  int result;
  if (&prompt == &kReplace) {
    result = replaceResult(id);
    if (result == 0) return FALSE;
    sendItemMessage(dialog, 103, STM_SETICON, 0, 0);
    auto icon = reinterpret_cast<HICON>(sendItemMessage(dialog, 102, STM_SETICON, 0, 0));
    if (icon != nullptr) DestroyIcon(icon);
  } else if (id == IDOK) {
    result = 1;
    if (prompt.fieldId != 0) getItemText(dialog, prompt.fieldId, state->name, prompt.fieldSize);
  } else if (id == IDCANCEL) {
    result = 0;
  } else {
    if (&prompt != &kNextVolume || id != 102) return FALSE;
    browseForVolume(dialog, state);
    return TRUE;
  }
  if (prompt.flags & kSecretField) SetDlgItemTextW(dialog, prompt.fieldId, L"");
  EndDialog(dialog, result);
  return TRUE;
}

// Runs a prompt over the start window of `frontend`, with the rest of
// `state` filled in; -1 when it cannot be opened.
INT_PTR runPrompt(WindowFrontend* frontend, const Prompt& prompt, PromptState* state) {
  state->prompt = &prompt;
  state->frontend = frontend;
  DialogTemplate t(prompt.dialog);
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.data(), static_cast<HWND>(frontend->windowHandle()),
                                 promptProc, reinterpret_cast<LPARAM>(state));
}

// A prompt that shows `shown` and reads its field back into `buffer`: 1 for
// OK, else 0.
int askFor(WindowFrontend* frontend, const Prompt& prompt, char* buffer, const char* shown) {
  PromptState state = {};
  state.name = buffer;
  state.shownName = shown;
  return runPrompt(frontend, prompt, &state) == 1 ? 1 : 0;
}

}  // namespace

int WindowFrontend::passwordPrompt(const char* name, char* out) {
  char typed[kPasswordSize] = {};
  int chosen = askFor(this, kPassword, typed, name);
  if (chosen == 1) memcpy(out, typed, kPasswordSize);
  SecureZeroMemory(typed, sizeof(typed));
  return chosen;
}

int WindowFrontend::nextVolumePrompt(char* name) { return askFor(this, kNextVolume, name, name); }

int WindowFrontend::replacePrompt(const char* name, uint64 newSize, uint32 newDosTime) {
  // The name as the system writes it.
  char shown[kNameSize];
  copyCut(name, shown, sizeof(shown));
  for (char* p = shown; *p != 0; p++) {
    if (*p == '/') *p = '\\';
  }
  PromptState state = {};
  state.shownName = shown;
  state.newSize = newSize;
  state.newDosTime = newDosTime;
  INT_PTR chosen = runPrompt(this, kReplace, &state);
  return chosen >= kReplaceYes && chosen <= kReplaceNoToAll ? static_cast<int>(chosen) : kReplaceCancel;
}

int WindowFrontend::renamePrompt(char* name) { return askFor(this, kRename, name, name); }

int WindowFrontend::licensePrompt() {
  SfxShell& s = sfx();
  runScript(this, s.scriptText, ScriptPass::License);
  if (s.licenseText == nullptr) return 1;  // no license: accepted unseen
  char* text = s.licenseText;
  s.licenseText = nullptr;
  PromptState state = {};
  state.text = text;
  state.caption = licenseTitle;
  INT_PTR chosen = runPrompt(this, kLicense, &state);
  heapFree(text);
  return chosen == 1 ? 1 : 0;
}

void WindowFrontend::setLicenseTitle(const char* text) { copyCut(text, licenseTitle, sizeof(licenseTitle)); }

namespace {

// Opens the folder browser at the folder it is given (the destination),
// when that exists.
int CALLBACK folderBrowserProc(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) sendMessage(browser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

bool WindowFrontend::chooseFolder(const char* title, char* out) {
  wchar_t display[MAX_PATH], path[MAX_PATH], wideTitle[1024], start[kNameSize];
  toWindowText(title, wideTitle, 1024);
  start[0] = 0;
  if (window != nullptr) GetDlgItemTextW(static_cast<HWND>(window), kDestinationField, start, kNameSize);
  BROWSEINFOW info;
  memset(&info, 0, sizeof(info));
  info.hwndOwner = static_cast<HWND>(window);
  info.pszDisplayName = display;
  info.lpszTitle = wideTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = folderBrowserProc;
  info.lParam = start[0] != 0 ? reinterpret_cast<LPARAM>(start) : 0;
  LPITEMIDLIST items = SHBrowseForFolderW(&info);
  if (items == nullptr) return false;
  bool found = SHGetPathFromIDListW(items, path) != FALSE;
  CoTaskMemFree(items);
  if (!found || path[0] == 0) return false;
  return wideToAnsi(reinterpret_cast<const wchar*>(path), out, kNameSize);
}

bool WindowFrontend::chooseFile(char* name, const char* title, const char* mask) {
  // Filters: the mask as description and pattern, then every file.
  char filter[kNameSize * 2 + 300];
  size_t n = 0;
  auto addFilterText = [&](const char* text) {
    size_t length = strlen(text);
    if (n + length + 2 >= sizeof(filter)) return;
    memcpy(filter + n, text, length + 1);
    n += length + 1;
  };
  if (mask != nullptr && mask[0] != 0) {
    addFilterText(mask);
    addFilterText(mask);
  }
  addFilterText(ui().loadText(kTextAllFiles));
  addFilterText("*");
  filter[n] = 0;

  char folder[kNameSize];
  OPENFILENAMEA dialog;
  memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  dialog.hwndOwner = GetActiveWindow();
  dialog.hInstance = GetModuleHandleW(nullptr);
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = name;
  dialog.nMaxFile = kNameSize;
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  if (strpbrk(name, "\\/:") == nullptr && GetCurrentDirectoryA(sizeof(folder), folder) != 0) {
    dialog.lpstrInitialDir = folder;
  }
  // The common dialogs are loaded when first needed, not at start.
  using OpenFile = BOOL(WINAPI*)(OPENFILENAMEA*);
  using LastError = DWORD(WINAPI*)();
  static HMODULE library = static_cast<HMODULE>(os::loadSystemLibrary("comdlg32.dll"));
  if (library == nullptr) return false;
  auto openFile = reinterpret_cast<OpenFile>(reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameA")));
  auto lastError =
      reinterpret_cast<LastError>(reinterpret_cast<void*>(GetProcAddress(library, "CommDlgExtendedError")));
  if (openFile == nullptr || lastError == nullptr) return false;
  if (openFile(&dialog)) return true;
  // A name the dialog cannot take: once more with an empty one.
  if (lastError() != FNERR_INVALIDFILENAME) return false;
  name[0] = 0;
  return openFile(&dialog) != FALSE;
}
