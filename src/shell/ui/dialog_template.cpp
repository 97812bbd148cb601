// Dialog templates in memory: DLGTEMPLATEEX followed by DLGITEMTEMPLATEEXs,
// each item on a 4-byte boundary, texts as UTF-16 converted from the UI
// text of the translation.
#include "shell/ui/dialog_template.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/memory.h"
#include "shell/translation.h"

namespace {

// Room for the largest dialog with every text at its full translated length.
constexpr size_t kTemplateWords = 48 * 1024;
constexpr int kTextUnits = 1024;

}  // namespace

void toWindowText(const char* text, wchar_t* out, int size) { uiTextToWide(text, reinterpret_cast<wchar*>(out), size); }

void setWindowText(HWND window, const char* text) {
  wchar_t wide[kTextUnits];
  toWindowText(text, wide, kTextUnits);
  SetWindowTextW(window, wide);
}

void setItemText(HWND dialog, int id, const char* text) {
  wchar_t wide[kTextUnits];
  toWindowText(text, wide, kTextUnits);
  SetDlgItemTextW(dialog, id, wide);
}

void keepLeftToRight(HWND control) {
  if (control == nullptr) return;
  constexpr LONG_PTR kRightToLeft = WS_EX_LAYOUTRTL | WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR;
  bool changed = false;
  for (HWND part = control; part != nullptr;
       part = part == control ? GetWindow(control, GW_CHILD) : GetWindow(part, GW_HWNDNEXT)) {
    LONG_PTR ex = GetWindowLongPtrW(part, GWL_EXSTYLE);
    if ((ex & kRightToLeft) != 0) {
      SetWindowLongPtrW(part, GWL_EXSTYLE, ex & ~kRightToLeft);
      InvalidateRect(part, nullptr, TRUE);
      changed = true;
    }
  }
  if (!changed) return;
  // A combo box placed its field and button while mirrored: a change of
  // size has it place them again, the right way round. Its height counts
  // the drop-down list, which the window rectangle leaves out.
  RECT r;
  GetWindowRect(control, &r);
  RECT dropped;
  if (SendMessageW(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) != 0 &&
      dropped.bottom > r.bottom)
    r.bottom = dropped.bottom;
  constexpr UINT kSizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(control, nullptr, 0, 0, r.right - r.left + 1, r.bottom - r.top, kSizeOnly);
  SetWindowPos(control, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, kSizeOnly);
}

DialogTemplate::DialogTemplate(const char* name, const char* caption, int x, int y, int cx, int cy, DWORD style)
    : dialogName(name), capacity(kTemplateWords) {
  words = static_cast<WORD*>(heapAlloc(capacity * sizeof(WORD)));
  dialogScale(name, &xPercent, &yPercent);
  DWORD exStyle = translationTable().rightToLeft ? WS_EX_LAYOUTRTL : 0;
  style |= DS_SHELLFONT;
  put(1);       // dlgVer
  put(0xFFFF);  // signature of the extended template
  putLong(0);   // help id
  putLong(exStyle);
  putLong(style);
  countAt = used;
  put(0);  // item count, counted by add
  put(static_cast<WORD>(x * xPercent / 100));
  put(static_cast<WORD>(y * yPercent / 100));
  put(static_cast<WORD>(cx * xPercent / 100));
  put(static_cast<WORD>(cy * yPercent / 100));
  put(0);  // no menu
  put(0);  // the standard dialog class
  putText(caption, true);
  put(8);  // point size
  put(FW_NORMAL);
  put(0);  // italic, character set
  putText("MS Shell Dlg 2", false);
}

DialogTemplate::~DialogTemplate() { heapFree(words); }

void DialogTemplate::put(WORD w) {
  if (used < capacity) {
    words[used++] = w;
  } else {
    full = true;
  }
}

void DialogTemplate::putLong(DWORD d) {
  put(LOWORD(d));
  put(HIWORD(d));
}

void DialogTemplate::align() {
  if (used % 2 != 0) put(0);
}

void DialogTemplate::putText(const char* text, bool translateIt, bool mnemonic) {
  if (text == nullptr) {
    put(0);
    return;
  }
  char translated[1024];
  if (translateIt) {
    translate(text, translated, sizeof(translated) - 1, dialogName, '$');
  } else {
    snprintf(translated, sizeof(translated), "%s", text);
  }
  if (mnemonic && strchr(translated, '&') == nullptr) {
    memmove(translated + 1, translated, strlen(translated) + 1);
    translated[0] = '&';
  }
  size_t room = capacity - used;
  if (full || room < 2) {
    put(0);
    return;
  }
  int units = static_cast<int>(room > kTextUnits ? kTextUnits : room);
  toWindowText(translated, reinterpret_cast<wchar_t*>(words + used), units);
  used += wcslen(reinterpret_cast<wchar_t*>(words + used)) + 1;  // the terminator included
}

void DialogTemplate::add(int id, DialogClass cls, const char* text, int x, int y, int cx, int cy, DWORD style,
                         DWORD exStyle) {
  addItem(id, cls, text, x, y, cx, cy, style, exStyle, false);
}

void DialogTemplate::addWithMnemonic(int id, const char* text, int x, int y, int cx, int cy, DWORD style) {
  addItem(id, DialogClass::Button, text, x, y, cx, cy, style, 0, true);
}

void DialogTemplate::addItem(int id, DialogClass cls, const char* text, int x, int y, int cx, int cy, DWORD style,
                             DWORD exStyle, bool mnemonic) {
  // An item needs its fixed part plus the class and text; a dialog that
  // would not fit keeps the controls it has.
  if (full || capacity - used < kTextUnits + 64) return;
  align();
  style |= WS_CHILD | WS_VISIBLE;
  putLong(0);  // help id
  putLong(exStyle);
  putLong(style);
  put(static_cast<WORD>(static_cast<short>(x * xPercent / 100)));
  put(static_cast<WORD>(static_cast<short>(y * yPercent / 100)));
  put(static_cast<WORD>(cx * xPercent / 100));
  put(static_cast<WORD>(cy * yPercent / 100));
  putLong(static_cast<DWORD>(id));
  if (cls == DialogClass::Progress) {
    putText(PROGRESS_CLASSA, false);
  } else {
    put(0xFFFF);
    put(static_cast<WORD>(cls));
  }
  putText(text, text != nullptr && text[0] != 0, mnemonic);
  put(0);  // no creation data
  words[countAt]++;
}
