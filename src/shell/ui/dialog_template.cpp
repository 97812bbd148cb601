// Dialog templates in memory: DLGTEMPLATEEX followed by DLGITEMTEMPLATEEXs,
// each item on a 4-byte boundary, texts as UTF-16 converted from the UI
// text of the translation.
#include "shell/ui/dialog_template.h"

#include <commctrl.h>

#include <cstring>

#include "platform/charset.h"
#include "platform/memory.h"
#include "shell/translation.h"

namespace {

// Room for the largest dialog with every text at its full translated length.
constexpr size_t kTemplateWords = 48 * 1024;
constexpr int kTextUnits = 1024;
// An item's fixed part, class and creation data, and its text.
constexpr size_t kItemWords = kTextUnits + 64;

}  // namespace

// Kept out of line: inlined it would be the system call's sequence again.
__attribute__((noinline)) LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(window, message, wParam, lParam);
}

__attribute__((noinline)) LRESULT sendItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}

__attribute__((noinline)) HWND dialogItem(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void toWindowText(const char* text, wchar_t* out, int size) { uiTextToWide(text, reinterpret_cast<wchar*>(out), size); }

void setWindowText(HWND window, const char* text) {
  wchar_t wide[kTextUnits];
  toWindowText(text, wide, kTextUnits);
  SetWindowTextW(window, wide);
}

void setItemText(HWND dialog, int id, const char* text) { setWindowText(dialogItem(dialog, id), text); }

void childRect(HWND child, HWND parent, RECT* r) {
  GetWindowRect(child, r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(r), 2);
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
  if (sendMessage(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) != 0 &&
      dropped.bottom > r.bottom)
    r.bottom = dropped.bottom;
  constexpr UINT kSizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(control, nullptr, 0, 0, r.right - r.left + 1, r.bottom - r.top, kSizeOnly);
  SetWindowPos(control, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, kSizeOnly);
}

namespace {

WORD* putLong(WORD* out, DWORD d) {
  out[0] = LOWORD(d);
  out[1] = HIWORD(d);
  return out + 2;
}

WORD* putWide(WORD* out, const wchar_t* text) {
  do {
    *out++ = *text;
  } while (*text++ != 0);
  return out;
}

}  // namespace

DialogTemplate::DialogTemplate(const DialogLayout& layout) : dialogName(layout.name) {
  words = static_cast<WORD*>(heapAlloc(kTemplateWords * sizeof(WORD)));
  dialogScale(dialogName, &percent[0], &percent[1]);
  WORD* out = words;
  *out++ = 1;             // dlgVer
  *out++ = 0xFFFF;        // signature of the extended template
  out = putLong(out, 0);  // help id
  out = putLong(out, translationTable().rightToLeft ? WS_EX_LAYOUTRTL : 0);
  out = putLong(out, layout.style | DS_SHELLFONT);
  WORD* count = out++;
  *count = 0;
  out = putRect(out, layout.rect);
  *out++ = 0;  // no menu
  *out++ = 0;  // the standard dialog class
  out = putText(out, layout.caption, false);
  *out++ = 8;  // point size
  *out++ = FW_NORMAL;
  *out++ = 0;  // italic, character set
  out = putWide(out, L"MS Shell Dlg 2");
  for (int i = 0; i < layout.count; i++) {
    // A dialog that would not fit keeps the controls it has.
    if (words + kTemplateWords - out < static_cast<ptrdiff_t>(kItemWords)) break;
    const DialogItem& item = layout.items[i];
    if ((out - words) % 2 != 0) *out++ = 0;  // items start on a 4-byte boundary
    out = putLong(out, 0);                   // help id
    out = putLong(out, (item.flags & kItemClientEdge) != 0 ? WS_EX_CLIENTEDGE : 0);
    out = putLong(out, item.style | WS_CHILD | WS_VISIBLE);
    out = putRect(out, item.rect);
    out = putLong(out, static_cast<DWORD>(item.id));
    if (item.cls == DialogClass::Progress) {
      out = putWide(out, PROGRESS_CLASSW);
    } else {
      *out++ = 0xFFFF;
      *out++ = static_cast<WORD>(item.cls);
    }
    out = putText(out, item.text, (item.flags & kItemMnemonic) != 0);
    *out++ = 0;  // no creation data
    ++*count;
  }
}

DialogTemplate::~DialogTemplate() { heapFree(words); }

WORD* DialogTemplate::putRect(WORD* out, const short* rect) const {
  for (int i = 0; i < 4; i++) *out++ = static_cast<WORD>(rect[i] * percent[i % 2] / 100);
  return out;
}

WORD* DialogTemplate::putText(WORD* out, const char* text, bool mnemonic) const {
  if (text == nullptr) {
    *out = 0;
    return out + 1;
  }
  // One byte before the text leaves room for an access key.
  char translated[kTextUnits];
  char* shown = translated + 1;
  translate(text, shown, sizeof(translated) - 1, dialogName, '$');
  if (mnemonic && strchr(shown, '&') == nullptr) *--shown = '&';
  toWindowText(shown, reinterpret_cast<wchar_t*>(out), kTextUnits);
  return out + wcslen(reinterpret_cast<wchar_t*>(out)) + 1;  // the terminator included
}
