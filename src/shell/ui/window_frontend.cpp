// The start window: an in-memory dialog run by a message loop of our own,
// so that the flow's handlers can run inside it and long work can hand it
// one message at a time (dispatchOneMessage). The dialog is created hidden;
// onInit runs before it is shown, so a fully silent run never shows it.
#include "shell/ui/window_frontend.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>
#include <richedit.h>

#include <cstdio>
#include <cstring>

#include "os/os_library.h"
#include "platform/charset.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/ui/dialog_template.h"
#include "shell/ui/text_view.h"
#include "shell/ui/ui_test_access.h"

namespace {

constexpr int kPane = 103;
constexpr int kProgressBar = 104;
constexpr int kPicture = 105;
// Where the caret goes to reach the end of the pane's text.
constexpr int kTextEnd = 100000000;

using C = DialogClass;
constexpr DWORD kFolderList = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
// clang-format off
const DialogItem kStartItems[] = {
    // The picture fills its column at every DPI: it is drawn stretched.
    {kPicture,          C::Static,   0,               {6, 9, 61, 186},    SS_BITMAP | SS_REALSIZECONTROL, nullptr},
    {-1,                C::Static,   0,               {75, 147, 84, 8},   SS_LEFT,       "&Destination folder"},
    {kDestinationField, C::ComboBox, 0,               {75, 157, 196, 24}, kFolderList,   nullptr},
    {kBrowseButton,     C::Button,   0,               {278, 156, 60, 14}, kButton,       "Bro&wse..."},
    {kPane,             C::Edit,     kItemClientEdge, {75, 9, 264, 131},  kTextPane,     nullptr},
    {-1,                C::Static,   0,               {75, 175, 84, 8},   SS_LEFT,       "Installation progress"},
    {kProgressBar,      C::Progress, 0,               {75, 185, 264, 10}, PBS_SMOOTH | WS_BORDER, nullptr},
    {-1,                C::Static,   0,               {0, 201, 349, 1},   SS_ETCHEDHORZ, nullptr},
    {kInstallButton,    C::Button,   kItemMnemonic,   {211, 207, 60, 14}, kDefaultButton, "Install"},
    {kCancelButton,     C::Button,   kItemMnemonic,   {278, 207, 60, 14}, kButton,       "Cancel"},
};
// clang-format on
const DialogLayout kStartDialog = {
    .name = "STARTDLG",
    .caption = "Morvane self-extracting archive",
    .rect = {27, 47, 347, 224},
    .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER,
    .items = kStartItems,
    .count = countOf(kStartItems)};

HWND hwnd(void* window) { return static_cast<HWND>(window); }

HMODULE gRichEdit1 = nullptr;
HMODULE gRichEdit2 = nullptr;
bool gModulesLoaded = false;
DialogHook gDialogHook = nullptr;

// The rich edit libraries, the common controls and OLE (the folder browser
// and path completion need it), once per run. The libraries are loaded by
// name only here: a run that never opens a window (a silent one) does not
// load them at all, so starting the module stays as light as before.
void loadUiModules() {
  if (gModulesLoaded) return;
  gModulesLoaded = true;
  // Only from the system folder (os/os_library.h): never a copy planted
  // beside the installer.
  gRichEdit1 = static_cast<HMODULE>(os::loadSystemLibrary("riched32.dll"));
  gRichEdit2 = static_cast<HMODULE>(os::loadSystemLibrary("riched20.dll"));
  // The common controls stay loaded: the progress bar's class lives there.
  if (HMODULE controls = static_cast<HMODULE>(os::loadSystemLibrary("comctl32.dll"))) {
    using InitBasic = void(WINAPI*)();
    using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto initBasic =
        reinterpret_cast<InitBasic>(reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControls")));
    auto initEx = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    if (initBasic != nullptr) initBasic();
    INITCOMMONCONTROLSEX classes = {sizeof(classes), 0x7FF};  // every class group
    if (initEx != nullptr) initEx(&classes);
  }
  OleInitialize(nullptr);
}

void unloadUiModules() {
  if (!gModulesLoaded) return;
  if (gRichEdit1 != nullptr) FreeLibrary(gRichEdit1);
  if (gRichEdit2 != nullptr) FreeLibrary(gRichEdit2);
  gRichEdit1 = gRichEdit2 = nullptr;
  gModulesLoaded = false;
}

// The pane of the template becomes a rich edit control at the same place
// and tab position, so the log can have bold and coloured lines. Without
// the library the plain control stays.
void replaceTextPane(HWND window) {
  HWND old = dialogItem(window, kPane);
  if (old == nullptr) return;
  // The Unicode class of the version 2 library first, so that every
  // language shows; the version 1 class where only that one exists.
  HWND rich = nullptr;
  static const wchar_t* const kClasses[] = {L"RichEdit20W", L"RichEdit"};
  for (const wchar_t* cls : kClasses) {
    rich = replaceControl(
        old, cls, 0,
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 1);
    if (rich != nullptr) break;
  }
  if (rich != nullptr) sendMessage(rich, EM_EXLIMITTEXT, 0, 4194304);
}

}  // namespace

void showPicture(void* dialogWindow, int id) {
  HWND dialog = hwnd(dialogWindow);
  HANDLE bitmap = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, 0);
  if (bitmap != nullptr) {
    sendItemMessage(dialog, id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    return;
  }
  HWND picture = dialogItem(dialog, id);
  if (picture == nullptr) return;
  // The column is the picture and the margin after it, up to the pane.
  RECT column = {0, 0, 75 - 6, 0};
  MapDialogRect(dialog, &column);
  int shift = column.right;
  RECT pictureRect;
  childRect(picture, dialog, &pictureRect);
  ShowWindow(picture, SW_HIDE);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child == picture) continue;
    RECT r;
    childRect(child, dialog, &r);
    if (r.left < pictureRect.right) {
      // The rule across the whole window only gets shorter.
      SetWindowPos(child, nullptr, 0, 0, r.right - r.left - shift, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(child, nullptr, r.left - shift, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  RECT w;
  GetWindowRect(dialog, &w);
  SetWindowPos(dialog, nullptr, w.left + shift / 2, w.top, w.right - w.left - shift, w.bottom - w.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// File-system completion in the destination field, when the shell's
// helper library is already in the process.
void enablePathCompletion(HWND control) {
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  static AutoComplete autoComplete = nullptr;
  if (autoComplete == nullptr) {
    HMODULE shlwapi = GetModuleHandleW(L"shlwapi.dll");
    if (shlwapi == nullptr) return;
    autoComplete = reinterpret_cast<AutoComplete>(reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
    if (autoComplete == nullptr) return;
  }
  wchar_t cls[16];
  if (GetClassNameW(control, cls, 16) == 0 || lstrcmpiW(cls, L"EDIT") != 0) {
    control = FindWindowExW(control, nullptr, L"EDIT", nullptr);
  }
  if (control != nullptr) autoComplete(control, 0x10);  // file-system names only
}

INT_PTR CALLBACK startWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<WindowFrontend*>(GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      return TRUE;
    case WM_COMMAND:
      if (self != nullptr && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        if (id == kInstallButton || id == kCancelButton || id == kBrowseButton) {
          self->command(id);
          return TRUE;
        }
      }
      break;
  }
  return FALSE;
}

}  // namespace

void setDialogHook(DialogHook hook) { gDialogHook = hook; }
DialogHook dialogHook() { return gDialogHook; }

WindowFrontend::WindowFrontend() { licenseTitle[0] = 0; }

WindowFrontend::~WindowFrontend() { destroyWindow(); }

bool WindowFrontend::windowsAvailable() {
  HWND probe =
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

bool WindowFrontend::createWindow() {
  destroyWindow();
  loadUiModules();
  logStarted = false;
  DialogTemplate t(kStartDialog);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND w = CreateDialogIndirectParamW(instance, t.data(), nullptr, startWindowProc, reinterpret_cast<LPARAM>(this));
  if (w == nullptr) return false;
  window = w;
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(100));
  if (icon != nullptr) sendMessage(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  HICON small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(100), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (small != nullptr) sendMessage(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  showPicture(w, kPicture);
  replaceTextPane(w);
  sendItemMessage(w, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  enablePathCompletion(dialogItem(w, kDestinationField));
  keepLeftToRight(dialogItem(w, kDestinationField));
  return true;
}

void WindowFrontend::destroyWindow() {
  if (window == nullptr) return;
  DestroyWindow(hwnd(window));
  window = nullptr;
}

int WindowFrontend::runModal() {
  beginModal();
  if (!createWindow()) {
    // No window can be shown: nothing was confirmed, so nothing runs.
    sfx().cancelState = CancelRequested;
    return 0;
  }
  onInit(*this);
  if (!ended) {
    ShowWindow(hwnd(window), SW_SHOW);
    SetForegroundWindow(hwnd(window));
    if (gDialogHook != nullptr) gDialogHook("STARTDLG", window);
  }
  while (!ended) {
    if (!handleNextMessage()) break;
  }
  if (!ended) onCancel(*this);  // the loop was told to quit
  destroyWindow();
  unloadUiModules();
  return result;
}

bool WindowFrontend::handleNextMessage() {
  MSG message;
  BOOL got = GetMessageW(&message, nullptr, 0, 0);
  if (got <= 0) {
    // The quit message stays for the loop outside.
    if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
    return false;
  }
  handle(&message);
  return true;
}

void WindowFrontend::handle(void* message) {
  MSG* m = static_cast<MSG*>(message);
  if (window != nullptr && IsDialogMessageW(hwnd(window), m)) return;
  TranslateMessage(m);
  DispatchMessageW(m);
}

void WindowFrontend::command(int id) {
  HWND w = hwnd(window);
  if (id != kCancelButton && !IsWindowEnabled(dialogItem(w, id))) return;
  WindowCommand c = id == kInstallButton  ? WindowCommand::Install
                    : id == kCancelButton ? WindowCommand::Cancel
                                          : WindowCommand::Browse;
  if (waiting) {
    pendingCommand = c;
    commandPending = true;
    return;
  }
  switch (c) {
    case WindowCommand::Install:
      onInstall(*this);
      break;
    case WindowCommand::Cancel:
      onCancel(*this);
      break;
    case WindowCommand::Browse:
      onBrowse(*this);
      break;
  }
}

WindowCommand WindowFrontend::waitForCommand() {
  if (window == nullptr) return WindowCommand::Cancel;
  waiting = true;
  commandPending = false;
  pendingCommand = WindowCommand::Cancel;
  while (!commandPending) {
    if (!handleNextMessage()) break;
  }
  waiting = false;
  commandPending = false;
  return pendingCommand;
}

void WindowFrontend::endWindow(int value) {
  Frontend::endWindow(value);
  // Wakes the modal loop should it be waiting for a message.
  if (window != nullptr) PostMessageW(hwnd(window), WM_NULL, 0, 0);
}

void WindowFrontend::postInstall() {
  if (window == nullptr) {
    Frontend::postInstall();
    return;
  }
  PostMessageW(hwnd(window), WM_COMMAND, MAKEWPARAM(kInstallButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(dialogItem(hwnd(window), kInstallButton)));
}

void WindowFrontend::setTitle(const char* text) {
  if (window != nullptr) setWindowText(hwnd(window), text);
}

void WindowFrontend::setDestination(const char* path) {
  if (window != nullptr) setItemText(hwnd(window), kDestinationField, path);
}

void WindowFrontend::getDestination(char* out, int size) {
  out[0] = 0;
  if (window == nullptr) return;
  // The flow works on ANSI paths: a character the code page lacks becomes
  // its best fit there.
  wchar_t wide[kNameSize];
  GetDlgItemTextW(hwnd(window), kDestinationField, wide, kNameSize);
  if (!wideToAnsi(reinterpret_cast<const wchar*>(wide), out, size)) out[0] = 0;
}

void WindowFrontend::addDestinationChoice(const char* path) {
  if (window == nullptr) return;
  wchar_t wide[kNameSize];
  toWindowText(path, wide, kNameSize);
  sendItemMessage(hwnd(window), kDestinationField, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
}

void WindowFrontend::enableControl(int id, bool on) {
  if (window != nullptr) EnableWindow(dialogItem(hwnd(window), id), on ? TRUE : FALSE);
}

void WindowFrontend::focusControl(int id) {
  if (window == nullptr) return;
  HWND control = dialogItem(hwnd(window), id);
  if (control == nullptr) return;
  // Through the dialog manager, so that the text of a field is selected
  // and can be typed over.
  sendMessage(hwnd(window), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void WindowFrontend::setInstallText(const char* text) {
  if (window == nullptr) return;
  // The button keeps an access key when the text (string 125, "Close")
  // brings none: its first character.
  char keyed[kNameSize];
  snprintf(keyed, sizeof(keyed), strchr(text, '&') != nullptr ? "%s" : "&%s", text);
  setItemText(hwnd(window), kInstallButton, keyed);
}

void WindowFrontend::showText(const char* html) {
  if (window == nullptr) return;
  showTextInControl(dialogItem(hwnd(window), kPane), html);
}

void WindowFrontend::clearText() {
  if (window == nullptr) return;
  HWND pane = dialogItem(hwnd(window), kPane);
  SetWindowTextW(pane, L"");
  SetFocus(pane);
}

void WindowFrontend::appendLogLine(const char* text, bool error) {
  if (window == nullptr) return;
  HWND pane = dialogItem(hwnd(window), kPane);
  if (pane == nullptr) return;
  if (!logStarted) {
    // The first line replaces the intro text.
    ShowWindow(pane, SW_SHOW);
    sendMessage(pane, EM_SETSEL, 0, -1);
    sendMessage(pane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L""));
    logStarted = true;
  }
  sendMessage(pane, EM_SETSEL, kTextEnd, kTextEnd);
  // A plain edit control ignores the format messages; the text still goes in.
  CHARFORMATW format;
  memset(&format, 0, sizeof(format));
  format.cbSize = sizeof(format);
  sendMessage(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = CFM_BOLD;
  if (error) {
    format.dwMask |= CFM_COLOR;
    format.dwEffects = (format.dwEffects & ~CFE_AUTOCOLOR) | CFE_BOLD;
    format.crTextColor = RGB(160, 0, 0);
  }
  sendMessage(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  // A formatted line holds at most 1023 characters.
  wchar_t line[1024];
  toWindowText(text, line, 1024);
  sendMessage(pane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line));
  sendMessage(pane, EM_SETSEL, kTextEnd, kTextEnd);
  if (error) {
    format.dwMask = CFM_BOLD | CFM_COLOR;
    format.dwEffects = (format.dwEffects | CFE_AUTOCOLOR) & ~CFE_BOLD;
    sendMessage(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  sendMessage(pane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"\r\n"));
}

void WindowFrontend::setProgress(int percent) {
  if (window != nullptr) sendItemMessage(hwnd(window), kProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

bool WindowFrontend::isVisible() { return window != nullptr && IsWindowVisible(hwnd(window)); }

void WindowFrontend::show(bool visible) {
  if (window != nullptr) ShowWindow(hwnd(window), visible ? SW_SHOWNORMAL : SW_HIDE);
}

void WindowFrontend::dispatchOneMessage() {
  MSG message;
  if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    handle(&message);
  }
}

void WindowFrontend::dropOneMessage() {
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
}

int WindowFrontend::messageBox(const char* text, const char* caption, int type) {
  wchar_t wideText[2048], wideCaption[1024];
  toWindowText(text, wideText, 2048);
  toWindowText(caption, wideCaption, 1024);
  int answer = MessageBoxW(hwnd(window), wideText, wideCaption, static_cast<UINT>(type));
  return answer > 0 ? answer : kAnswerNone;
}

// --- test access ---

bool dialogItemText(void* dialog, int id, char* out, int size) {
  HWND item = dialogItem(hwnd(dialog), id);
  if (item == nullptr) return false;
  wchar_t wide[4096];
  GetWindowTextW(item, wide, 4096);
  if (!wideToAnsi(reinterpret_cast<const wchar*>(wide), out, size)) out[0] = 0;
  return true;
}

bool dialogItemTextWide(void* dialog, int id, wchar_t* out, int size) {
  HWND item = dialogItem(hwnd(dialog), id);
  if (item == nullptr) return false;
  GetWindowTextW(item, out, size);
  return true;
}

void setDialogItemText(void* dialog, int id, const char* text) { setItemText(hwnd(dialog), id, text); }

bool isDialogItemEnabled(void* dialog, int id) { return IsWindowEnabled(dialogItem(hwnd(dialog), id)) != FALSE; }

void pressDialogButton(void* dialog, int id) {
  PostMessageW(hwnd(dialog), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(dialogItem(hwnd(dialog), id)));
}

bool dialogCaption(void* dialog, char* out, int size) {
  wchar_t wide[1024];
  if (GetWindowTextW(hwnd(dialog), wide, 1024) < 0) return false;
  if (!wideToAnsi(reinterpret_cast<const wchar*>(wide), out, size)) out[0] = 0;
  return true;
}

bool paneCharFormat(void* dialog, int position, bool* bold, long* colour) {
  HWND pane = dialogItem(hwnd(dialog), kPane);
  if (pane == nullptr) return false;
  sendMessage(pane, EM_SETSEL, position, position + 1);
  CHARFORMATW format;
  memset(&format, 0, sizeof(format));
  format.cbSize = sizeof(format);
  sendMessage(pane, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  *bold = (format.dwEffects & CFE_BOLD) != 0;
  *colour = (format.dwEffects & CFE_AUTOCOLOR) != 0 ? -1 : static_cast<long>(format.crTextColor);
  return true;
}

void forEachDialogText(void* dialog, void (*visit)(int id, const wchar_t* text, void* context), void* context) {
  wchar_t text[1024];
  GetWindowTextW(hwnd(dialog), text, 1024);
  visit(0, text, context);
  for (HWND child = GetWindow(hwnd(dialog), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    GetWindowTextW(child, text, 1024);
    visit(static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), text, context);
  }
}
