// Dialog templates in memory: DLGTEMPLATE followed by DLGITEMTEMPLATEs, each
// item on a 4-byte boundary, texts as UTF-16 converted from the ANSI code
// page.
#include "shell/ui/dialog_template.h"

#include <commctrl.h>

#include <cstdio>

#include "platform/memory.h"
#include "shell/translation.h"

namespace {

// Room for the largest dialog with every text at its full translated length.
constexpr size_t kTemplateWords = 48 * 1024;

}  // namespace

DialogTemplate::DialogTemplate(const char* name, const char* caption, int x, int y, int cx, int cy, DWORD style)
    : dialogName(name), capacity(kTemplateWords) {
  words = static_cast<WORD*>(heapAlloc(capacity * sizeof(WORD)));
  dialogScale(name, &xPercent, &yPercent);
  DWORD exStyle = translationTable().rightToLeft ? WS_EX_LAYOUTRTL : 0;
  style |= DS_SETFONT;
  put(LOWORD(style));
  put(HIWORD(style));
  put(LOWORD(exStyle));
  put(HIWORD(exStyle));
  put(0);  // item count, counted by add
  put(static_cast<WORD>(x * xPercent / 100));
  put(static_cast<WORD>(y * yPercent / 100));
  put(static_cast<WORD>(cx * xPercent / 100));
  put(static_cast<WORD>(cy * yPercent / 100));
  put(0);  // no menu
  put(0);  // the standard dialog class
  putText(caption, true);
  put(8);  // point size
  putText("MS Sans Serif", false);
}

DialogTemplate::~DialogTemplate() { heapFree(words); }

void DialogTemplate::put(WORD w) {
  if (used < capacity) {
    words[used++] = w;
  } else {
    full = true;
  }
}

void DialogTemplate::align() {
  if (used % 2 != 0) put(0);
}

void DialogTemplate::putText(const char* text, bool translateIt) {
  if (text == nullptr) {
    put(0);
    return;
  }
  char translated[1024];
  if (translateIt) {
    translate(text, translated, sizeof(translated), dialogName, '$');
  } else {
    snprintf(translated, sizeof(translated), "%s", text);
  }
  size_t room = capacity - used;
  if (full || room < 2) {
    put(0);
    return;
  }
  int n = MultiByteToWideChar(CP_ACP, 0, translated, -1, reinterpret_cast<wchar_t*>(words + used),
                              static_cast<int>(room > 1024 ? 1024 : room));
  if (n <= 0) {
    put(0);
    return;
  }
  used += static_cast<size_t>(n);  // the terminator included
}

void DialogTemplate::add(int id, DialogClass cls, const char* text, int x, int y, int cx, int cy, DWORD style,
                         DWORD exStyle) {
  // An item needs its fixed part plus the class and text; a dialog that
  // would not fit keeps the controls it has.
  if (full || capacity - used < 64) return;
  align();
  style |= WS_CHILD | WS_VISIBLE;
  put(LOWORD(style));
  put(HIWORD(style));
  put(LOWORD(exStyle));
  put(HIWORD(exStyle));
  put(static_cast<WORD>(static_cast<short>(x * xPercent / 100)));
  put(static_cast<WORD>(static_cast<short>(y * yPercent / 100)));
  put(static_cast<WORD>(cx * xPercent / 100));
  put(static_cast<WORD>(cy * yPercent / 100));
  put(static_cast<WORD>(id));
  if (cls == DialogClass::Progress) {
    putText(PROGRESS_CLASSA, false);
  } else {
    put(0xFFFF);
    put(static_cast<WORD>(cls));
  }
  putText(text, text != nullptr && text[0] != 0);
  put(0);  // no creation data
  words[4]++;  // cdit
}
