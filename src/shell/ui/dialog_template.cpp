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

void toWindowText(const char* text, wchar_t* out, int size) { uiTextToWide(text, reinterpret_cast<wchar*>(out), size); }

void setWindowText(HWND window, const char* text) {
  wchar_t wide[kTextUnits];
  toWindowText(text, wide, kTextUnits);
  SetWindowTextW(window, wide);
}

void setItemText(HWND dialog, int id, const char* text) { setWindowText(GetDlgItem(dialog, id), text); }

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

DialogTemplate::DialogTemplate(const DialogSpec& spec) : dialogName(spec.name) {
  words = static_cast<WORD*>(heapAlloc(kTemplateWords * sizeof(WORD)));
  dialogScale(dialogName, &percent[0], &percent[1]);
  put(1);       // dlgVer
  put(0xFFFF);  // signature of the extended template
  putLong(0);   // help id
  putLong(translationTable().rightToLeft ? WS_EX_LAYOUTRTL : 0);
  putLong(spec.style | DS_SHELLFONT);
  size_t countAt = used;
  put(0);  // item count
  putRect(spec.rect);
  put(0);  // no menu
  put(0);  // the standard dialog class
  putText(spec.caption, false);
  put(8);  // point size
  put(FW_NORMAL);
  put(0);  // italic, character set
  putWide(L"MS Shell Dlg 2");
  for (int i = 0; i < spec.count; i++) {
    // A dialog that would not fit keeps the controls it has.
    if (kTemplateWords - used < kItemWords) break;
    const DialogItem& item = spec.items[i];
    if (used % 2 != 0) put(0);  // items start on a 4-byte boundary
    putLong(0);                 // help id
    putLong((item.flags & kItemClientEdge) != 0 ? WS_EX_CLIENTEDGE : 0);
    putLong(item.style | WS_CHILD | WS_VISIBLE);
    putRect(item.rect);
    putLong(static_cast<DWORD>(item.id));
    if (item.cls == DialogClass::Progress) {
      putWide(PROGRESS_CLASSW);
    } else {
      put(0xFFFF);
      put(static_cast<WORD>(item.cls));
    }
    putText(item.text, (item.flags & kItemMnemonic) != 0);
    put(0);  // no creation data
    words[countAt]++;
  }
}

DialogTemplate::~DialogTemplate() { heapFree(words); }

void DialogTemplate::putLong(DWORD d) {
  put(LOWORD(d));
  put(HIWORD(d));
}

void DialogTemplate::putRect(const short* rect) {
  for (int i = 0; i < 4; i++) put(static_cast<WORD>(rect[i] * percent[i % 2] / 100));
}

void DialogTemplate::putWide(const wchar_t* text) {
  do {
    put(*text);
  } while (*text++ != 0);
}

void DialogTemplate::putText(const char* text, bool mnemonic) {
  if (text == nullptr) {
    put(0);
    return;
  }
  // One byte before the text leaves room for an access key.
  char translated[kTextUnits];
  char* shown = translated + 1;
  translate(text, shown, sizeof(translated) - 1, dialogName, '$');
  if (mnemonic && strchr(shown, '&') == nullptr) *--shown = '&';
  auto* out = reinterpret_cast<wchar_t*>(words + used);
  toWindowText(shown, out, kTextUnits);
  used += wcslen(out) + 1;  // the terminator included
}
