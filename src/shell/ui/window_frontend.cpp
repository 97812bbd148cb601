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
    auto initBasic = reinterpret_cast<InitBasic>(reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControls")));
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
  HWND old = GetDlgItem(window, kPane);
  if (old == nullptr) return;
  RECT r;
  GetWindowRect(old, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  HWND rich = CreateWindowExA(0, "RichEdit", "",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_READONLY |
                                  ES_AUTOVSCROLL | ES_MULTILINE,
                              r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPane)), GetModuleHandleW(nullptr), nullptr);
  if (rich == nullptr) return;
  SetWindowPos(rich, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(old);
  LRESULT font = SendMessageA(window, WM_GETFONT, 0, 0);
  if (font != 0) SendMessageA(rich, WM_SETFONT, static_cast<WPARAM>(font), 0);
  SendMessageA(rich, EM_EXLIMITTEXT, 0, 4194304);
}

// File-system completion in the destination field, when the shell's
// helper library is already in the process.
void enablePathCompletion(HWND control) {
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  static AutoComplete autoComplete = nullptr;
  if (autoComplete == nullptr) {
    HMODULE shlwapi = GetModuleHandleA("shlwapi.dll");
    if (shlwapi == nullptr) return;
    autoComplete = reinterpret_cast<AutoComplete>(reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
    if (autoComplete == nullptr) return;
  }
  char cls[16];
  if (GetClassNameA(control, cls, sizeof(cls)) == 0 || lstrcmpiA(cls, "EDIT") != 0) {
    control = FindWindowExA(control, nullptr, "EDIT", nullptr);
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
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

bool WindowFrontend::createWindow() {
  destroyWindow();
  loadUiModules();
  logStarted = false;
  DialogTemplate t("STARTDLG", "Morvane self-extracting archive", 27, 47, 347, 224,
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER);
  using C = DialogClass;
  t.add(kPicture, C::Static, nullptr, 6, 9, 61, 186, SS_BITMAP | SS_REALSIZEIMAGE);
  t.add(-1, C::Static, "&Destination folder", 75, 147, 84, 8, SS_LEFT);
  t.add(kDestinationField, C::ComboBox, nullptr, 75, 157, 196, 24, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP);
  t.add(kBrowseButton, C::Button, "Bro&wse...", 278, 156, 60, 14, BS_PUSHBUTTON | WS_TABSTOP);
  t.add(kPane, C::Edit, nullptr, 75, 9, 264, 131, ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP,
        WS_EX_CLIENTEDGE);
  t.add(-1, C::Static, "Installation progress", 75, 175, 84, 8, SS_LEFT);
  t.add(kProgressBar, C::Progress, nullptr, 75, 185, 264, 10, PBS_SMOOTH | WS_BORDER);
  t.add(-1, C::Static, nullptr, 0, 201, 349, 1, SS_ETCHEDHORZ);
  t.add(kInstallButton, C::Button, "Install", 211, 207, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
  t.add(kCancelButton, C::Button, "Cancel", 278, 207, 60, 14, BS_PUSHBUTTON | WS_TABSTOP);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND w = CreateDialogIndirectParamW(instance, t.data(), nullptr, startWindowProc, reinterpret_cast<LPARAM>(this));
  if (w == nullptr) return false;
  window = w;
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(100));
  if (icon != nullptr) SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  HANDLE bitmap = LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, 0);
  if (bitmap != nullptr) SendDlgItemMessageW(w, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  replaceTextPane(w);
  SendDlgItemMessageW(w, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  enablePathCompletion(GetDlgItem(w, kDestinationField));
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
    sfx().cancelState = 1;
    return 0;
  }
  onInit(*this);
  if (!ended) {
    ShowWindow(hwnd(window), SW_SHOW);
    SetForegroundWindow(hwnd(window));
    if (gDialogHook != nullptr) gDialogHook("STARTDLG", window);
  }
  MSG message;
  while (!ended) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    handle(&message);
  }
  if (!ended) onCancel(*this);  // the loop was told to quit
  destroyWindow();
  unloadUiModules();
  return result;
}

void WindowFrontend::handle(void* message) {
  MSG* m = static_cast<MSG*>(message);
  if (window != nullptr && IsDialogMessageW(hwnd(window), m)) return;
  TranslateMessage(m);
  DispatchMessageW(m);
}

void WindowFrontend::command(int id) {
  HWND w = hwnd(window);
  if (id != kCancelButton && !IsWindowEnabled(GetDlgItem(w, id))) return;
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
  MSG message;
  while (!commandPending) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    handle(&message);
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
               reinterpret_cast<LPARAM>(GetDlgItem(hwnd(window), kInstallButton)));
}

void WindowFrontend::setTitle(const char* text) {
  if (window != nullptr) SetWindowTextA(hwnd(window), text);
}

void WindowFrontend::setDestination(const char* path) {
  if (window != nullptr) SetDlgItemTextA(hwnd(window), kDestinationField, path);
}

void WindowFrontend::getDestination(char* out, int size) {
  out[0] = 0;
  if (window != nullptr) GetDlgItemTextA(hwnd(window), kDestinationField, out, size);
}

void WindowFrontend::addDestinationChoice(const char* path) {
  if (window != nullptr) {
    SendDlgItemMessageA(hwnd(window), kDestinationField, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
  }
}

void WindowFrontend::enableControl(int id, bool on) {
  if (window != nullptr) EnableWindow(GetDlgItem(hwnd(window), id), on ? TRUE : FALSE);
}

void WindowFrontend::setInstallText(const char* text) {
  if (window != nullptr) SetDlgItemTextA(hwnd(window), kInstallButton, text);
}

void WindowFrontend::showText(const char* html) {
  if (window == nullptr) return;
  showTextInControl(GetDlgItem(hwnd(window), kPane), html);
}

void WindowFrontend::clearText() {
  if (window == nullptr) return;
  HWND pane = GetDlgItem(hwnd(window), kPane);
  SetWindowTextA(pane, "");
  SetFocus(pane);
}

void WindowFrontend::appendLogLine(const char* text, bool error) {
  if (window == nullptr) return;
  HWND pane = GetDlgItem(hwnd(window), kPane);
  if (pane == nullptr) return;
  if (!logStarted) {
    // The first line replaces the intro text.
    ShowWindow(pane, SW_SHOW);
    SendMessageA(pane, EM_SETSEL, 0, -1);
    SendMessageA(pane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
    logStarted = true;
  }
  SendMessageA(pane, EM_SETSEL, kTextEnd, kTextEnd);
  // A plain edit control ignores the format messages; the text still goes in.
  CHARFORMATA format;
  memset(&format, 0, sizeof(format));
  format.cbSize = sizeof(format);
  SendMessageA(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = CFM_BOLD;
  if (error) {
    format.dwMask |= CFM_COLOR;
    format.dwEffects = (format.dwEffects & ~CFE_AUTOCOLOR) | CFE_BOLD;
    format.crTextColor = RGB(160, 0, 0);
  }
  SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageA(pane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
  SendMessageA(pane, EM_SETSEL, kTextEnd, kTextEnd);
  if (error) {
    format.dwMask = CFM_BOLD | CFM_COLOR;
    format.dwEffects = (format.dwEffects | CFE_AUTOCOLOR) & ~CFE_BOLD;
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  SendMessageA(pane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("\r\n"));
}

void WindowFrontend::setProgress(int percent) {
  if (window != nullptr) SendDlgItemMessageW(hwnd(window), kProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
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
  int answer = MessageBoxA(hwnd(window), text, caption, static_cast<UINT>(type));
  return answer > 0 ? answer : kAnswerNone;
}

// --- test access ---

bool dialogItemText(void* dialog, int id, char* out, int size) {
  HWND item = GetDlgItem(hwnd(dialog), id);
  if (item == nullptr) return false;
  GetWindowTextA(item, out, size);
  return true;
}

void setDialogItemText(void* dialog, int id, const char* text) { SetDlgItemTextA(hwnd(dialog), id, text); }

bool isDialogItemEnabled(void* dialog, int id) { return IsWindowEnabled(GetDlgItem(hwnd(dialog), id)) != FALSE; }

void pressDialogButton(void* dialog, int id) {
  PostMessageW(hwnd(dialog), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(hwnd(dialog), id)));
}

bool dialogCaption(void* dialog, char* out, int size) { return GetWindowTextA(hwnd(dialog), out, size) >= 0; }

bool paneCharFormat(void* dialog, int position, bool* bold, long* colour) {
  HWND pane = GetDlgItem(hwnd(dialog), kPane);
  if (pane == nullptr) return false;
  SendMessageA(pane, EM_SETSEL, position, position + 1);
  CHARFORMATA format;
  memset(&format, 0, sizeof(format));
  format.cbSize = sizeof(format);
  SendMessageA(pane, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  *bold = (format.dwEffects & CFE_BOLD) != 0;
  *colour = (format.dwEffects & CFE_AUTOCOLOR) != 0 ? -1 : static_cast<long>(format.crTextColor);
  return true;
}
