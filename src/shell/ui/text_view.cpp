// The rich edit back end of text_view.h. The whole text goes in at once and
// the formats are then set range by range: positions in a rich edit control
// of version 2 or later are UTF-16 units with one unit per line end, the
// very positions of the RichText. One subclass procedure, on the pane and
// on its parent, keeps this file to itself: the pane's owns the link table
// (also a window property of the pane) and drops the links when the pane is
// emptied; the parent's receives the pane's link notifications.
#include "shell/ui/text_view.h"

#include <commctrl.h>
#include <richedit.h>

#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/memory.h"
#include "shell/rich_text.h"
#include "shell/ui/dialog_template.h"

namespace {

constexpr UINT_PTR kSubclassId = 0x56656B54;  // one id for both subclasses
// The pane's link table, also the subclass's data: the parent finds it here.
const wchar_t kTableProperty[] = L"VekTextLinks";
constexpr LONG kTextLimit = 4194304;
// Twips per indent level of lists and quotes (a quarter inch).
constexpr LONG kIndentTwips = 360;
// Link colour when the text sets none: the usual link blue.
constexpr COLORREF kLinkColour = RGB(0, 102, 204);

struct LinkRange {
  LONG start;
  LONG end;
  uint32_t href;  // offset in LinkTable::hrefs
};

// The links of the text a pane shows; the subclass's reference data.
struct LinkTable {
  Array<LinkRange> ranges;
  Array<char> hrefs;
  int pressed = -1;  // the range the button went down on
};

LinkOpener gOpener = nullptr;

void openTarget(const char* href) {
  char target[2048];
  if (!safeLinkTarget(href, target, sizeof(target))) return;
  if (gOpener != nullptr) {
    gOpener(target);
    return;
  }
  os::ProcessHandle process = os::kNoProcess;
  if (os::startProgram(target, nullptr, nullptr, true, &process)) os::closeProcess(process);
}

LinkTable* tableOf(HWND pane);

// The subclass calls of the common controls, looked up in the copy that the
// window front end loaded from the system folder. Importing them would have
// the loader bring in that library, and the theme library it needs, at start,
// before the module narrows the library search: from the installer's own
// folder first. Version 5 exports them by number only.
struct SubclassCalls {
  decltype(&SetWindowSubclass) set = nullptr;
  decltype(&RemoveWindowSubclass) remove = nullptr;
  decltype(&DefSubclassProc) next = nullptr;
};

template <typename Call>
void lookUp(HMODULE library, const char* name, WORD ordinal, Call* out) {
  FARPROC found = GetProcAddress(library, name);
  if (found == nullptr) found = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
  *out = reinterpret_cast<Call>(reinterpret_cast<void*>(found));
}

const SubclassCalls& subclassCalls() {
  static SubclassCalls calls;
  static bool looked = false;
  if (!looked) {
    looked = true;
    if (HMODULE library = GetModuleHandleW(L"comctl32.dll")) {
      lookUp(library, "SetWindowSubclass", 410, &calls.set);
      lookUp(library, "RemoveWindowSubclass", 412, &calls.remove);
      lookUp(library, "DefSubclassProc", 413, &calls.next);
    }
    if (calls.set == nullptr || calls.remove == nullptr || calls.next == nullptr) calls = SubclassCalls();
  }
  return calls;
}

int rangeAt(const LinkTable* table, LONG position) {
  for (size_t i = 0; i < table->ranges.size(); i++)
    if (position >= table->ranges[i].start && position < table->ranges[i].end) return static_cast<int>(i);
  return -1;
}

// A link notification of the pane with `table`: a click opens the link it
// went down on.
LRESULT onLink(const ENLINK* link, LinkTable* table) {
  int range = rangeAt(table, link->chrg.cpMin);
  switch (link->msg) {
    case WM_SETCURSOR:
      if (range < 0) return 0;
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // the hand
      return 1;
    case WM_LBUTTONDOWN:
      table->pressed = range;
      return 0;
    case WM_LBUTTONUP:
      if (range >= 0 && range == table->pressed) openTarget(table->hrefs.data() + table->ranges[range].href);
      table->pressed = -1;
      return 0;
  }
  return 0;
}

// The control's own character format.
void defaultFormat(HWND pane, CHARFORMAT2W* format) {
  memset(format, 0, sizeof(*format));
  format->cbSize = sizeof(*format);
  sendMessage(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(format));
}

// The indents of the selected paragraphs, in twips: of the text, and of its
// further lines against the first.
void setIndent(HWND pane, LONG start, LONG offset) {
  PARAFORMAT2 paragraph;
  memset(&paragraph, 0, sizeof(paragraph));
  paragraph.cbSize = sizeof(paragraph);
  paragraph.dwMask = PFM_STARTINDENT | PFM_OFFSET;
  paragraph.dxStartIndent = start;
  paragraph.dxOffset = offset;
  sendMessage(pane, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paragraph));
}

// Plain characters at the insertion point: used once the pane is emptied,
// so that text added afterwards (the log) does not continue a heading or a
// link of the old text.
void plainInsertionFormat(HWND pane) {
  CHARFORMAT2W format;
  defaultFormat(pane, &format);
  format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK | CFM_COLOR | CFM_SIZE | CFM_FACE;
  format.dwEffects = CFE_AUTOCOLOR;
  sendMessage(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  setIndent(pane, 0, 0);
}

// The subclass of the pane (`data` is its link table) and of its parent (no
// data): the pane drops its links when it is emptied, the parent opens them.
LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* table = reinterpret_cast<LinkTable*>(data);
  switch (message) {
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (table != nullptr || header->code != EN_LINK) break;
      if (LinkTable* links = tableOf(header->hwndFrom)) return onLink(reinterpret_cast<const ENLINK*>(lParam), links);
      break;
    }
    case WM_SETTEXT:
    case EM_REPLACESEL: {
      LRESULT result = subclassCalls().next(window, message, wParam, lParam);
      if (table != nullptr && GetWindowTextLengthW(window) == 0) {
        // The text is gone, and its links with it.
        table->ranges.clear();
        table->pressed = -1;
        plainInsertionFormat(window);
      }
      return result;
    }
    case WM_NCDESTROY:
      subclassCalls().remove(window, subclassProc, kSubclassId);
      if (table != nullptr) {
        RemovePropW(window, kTableProperty);
        heapDelete(table);
      }
      break;
  }
  return subclassCalls().next(window, message, wParam, lParam);
}

LinkTable* tableOf(HWND pane) {
  return pane != nullptr ? static_cast<LinkTable*>(GetPropW(pane, kTableProperty)) : nullptr;
}

bool isRichEdit2(HWND control) {
  wchar_t name[32];
  if (GetClassNameW(control, name, 32) == 0) return false;
  return lstrcmpiW(name, L"RichEdit20W") == 0 || lstrcmpiW(name, L"RICHEDIT50W") == 0;
}

}  // namespace

HWND replaceControl(HWND control, const wchar_t* cls, DWORD exStyle, DWORD style, int grow) {
  HWND parent = GetParent(control);
  RECT r;
  childRect(control, parent, &r);
  HWND replacement = CreateWindowExW(
      exStyle, cls, L"", style, r.left, r.top, r.right - r.left + grow, r.bottom - r.top + grow, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(GetDlgCtrlID(control))), GetModuleHandleW(nullptr), nullptr);
  if (replacement == nullptr) return nullptr;
  SetWindowPos(replacement, control, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  LRESULT font = sendMessage(control, WM_GETFONT, 0, 0);
  if (font == 0) font = sendMessage(parent, WM_GETFONT, 0, 0);
  if (font != 0) sendMessage(replacement, WM_SETFONT, static_cast<WPARAM>(font), 0);
  bool focused = GetFocus() == control;
  DestroyWindow(control);
  if (focused) SetFocus(replacement);
  return replacement;
}

namespace {

// A rich edit control of version 2 in place of `control`, or none.
HWND replaceByRichEdit(HWND control) {
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    if (GetModuleHandleW(L"riched20.dll") == nullptr) LoadLibraryW(L"riched20.dll");
  }
  DWORD kept =
      static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)) & (WS_VISIBLE | WS_DISABLED | WS_TABSTOP | WS_BORDER);
  return replaceControl(control, L"RichEdit20W", static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE)),
                        WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | kept, 0);
}

// Character height in twips for an HTML font size (3 is the control's own)
// or a heading level; headings never get smaller than the text.
LONG heightOf(const TextStyle& style, LONG base) {
  static const int kFontPercent[8] = {100, 63, 82, 100, 113, 150, 200, 300};
  static const int kHeadingPercent[7] = {100, 200, 150, 125, 100, 100, 100};
  int percent = style.heading != 0 ? kHeadingPercent[style.heading] : kFontPercent[style.fontSize];
  return base * percent / 100;
}

void setSelection(HWND pane, LONG start, LONG end) {
  CHARRANGE range = {start, end};
  sendMessage(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void fill(HWND pane, const RichText& doc, LinkTable* table) {
  sendMessage(pane, WM_SETREDRAW, FALSE, 0);
  sendMessage(pane, EM_EXLIMITTEXT, 0, kTextLimit);
  sendMessage(pane, EM_AUTOURLDETECT, FALSE, 0);
  LRESULT mask = sendMessage(pane, EM_GETEVENTMASK, 0, 0);
  sendMessage(pane, EM_SETEVENTMASK, 0, mask | ENM_LINK);

  // Array<wchar> rather than Array<wchar_t>: the same 16-bit units, and one
  // instantiation fewer (which also keeps the 32-bit LTO link from losing
  // a private clone of its constructor).
  Array<wchar> text(doc.text.size() + 1);
  for (size_t i = 0; i < doc.text.size(); i++) text[i] = doc.text[i] == '\n' ? u'\r' : doc.text[i];
  text[doc.text.size()] = 0;
  SetWindowTextW(pane, reinterpret_cast<const wchar_t*>(text.data()));  // also empties the link table
  setSelection(pane, 0, -1);
  plainInsertionFormat(pane);
  if (GetWindowLongW(GetParent(pane), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) {
    // A right-to-left window (a translation asked for it): the text reads
    // right to left too. The pane itself is not mirrored: rich edit orders
    // the words of a line itself, and mirroring its drawing reversed them
    // a second time. The scroll bar stays on the left as in the mirror.
    LONG ex = GetWindowLongW(pane, GWL_EXSTYLE);
    SetWindowLongW(pane, GWL_EXSTYLE, (ex & ~WS_EX_LAYOUTRTL) | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR);
    PARAFORMAT2 direction;
    memset(&direction, 0, sizeof(direction));
    direction.cbSize = sizeof(direction);
    direction.dwMask = PFM_RTLPARA | PFM_ALIGNMENT;
    direction.wEffects = PFE_RTLPARA;
    direction.wAlignment = PFA_RIGHT;
    sendMessage(pane, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&direction));
  }

  CHARFORMAT2W base;
  defaultFormat(pane, &base);
  LONG baseHeight = base.yHeight > 0 ? base.yHeight : 160;

  table->ranges.clear();
  table->hrefs.clear();
  table->hrefs.add(doc.hrefs.size());
  if (doc.hrefs.size() > 0) memcpy(table->hrefs.data(), doc.hrefs.data(), doc.hrefs.size());

  for (size_t i = 0; i < doc.runs.size(); i++) {
    const TextRun& run = doc.runs[i];
    const TextStyle& s = run.style;
    if (s == TextStyle()) continue;
    CHARFORMAT2W format = base;
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK | CFM_COLOR | CFM_SIZE | CFM_FACE;
    // The text's bold, italic and underline bits are the control's own.
    static_assert(kTextBold == CFE_BOLD && kTextItalic == CFE_ITALIC && kTextUnderline == CFE_UNDERLINE);
    format.dwEffects = s.effects & (kTextBold | kTextItalic | kTextUnderline);
    if (s.effects & kTextMono) lstrcpynW(format.szFaceName, L"Courier New", LF_FACESIZE);
    format.yHeight = heightOf(s, baseHeight);
    if (s.colour != kAutoColour) format.crTextColor = s.colour;
    else if (s.link >= 0) format.crTextColor = kLinkColour;
    else format.dwEffects |= CFE_AUTOCOLOR;
    LONG start = static_cast<LONG>(run.start);
    LONG end = start + static_cast<LONG>(run.length);
    if (s.link >= 0) {
      // Shown as a link however the control draws its link text.
      format.dwEffects |= CFE_LINK | CFE_UNDERLINE;
      size_t last = table->ranges.size();
      uint32_t href = doc.links[s.link].href;
      if (last > 0 && table->ranges[last - 1].end == start && table->ranges[last - 1].href == href)
        table->ranges[last - 1].end = end;
      else table->ranges.push({start, end, href});
    }
    setSelection(pane, start, end);
    sendMessage(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }

  // List and quote indents; a list item's further lines hang below its text.
  for (size_t i = 0; i < doc.lines.size(); i++) {
    const TextLine& line = doc.lines[i];
    if (line.indent == 0 && line.markerLength == 0) continue;
    setSelection(pane, static_cast<LONG>(line.start), static_cast<LONG>(line.end));
    // About the marker's width: average characters are near half as wide as high.
    setIndent(pane, line.indent * kIndentTwips, line.markerLength * baseHeight * 11 / 20);
  }

  setSelection(pane, 0, 0);
  sendMessage(pane, WM_VSCROLL, SB_TOP, 0);
  sendMessage(pane, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(pane, nullptr, TRUE);
}

// Without rich edit: the plain rendering, with CR LF line ends.
void showPlain(HWND control, const RichText& doc) {
  Array<char> utf8;
  renderTerminalText(doc, TerminalLayout(), &utf8);
  Array<wchar> wide(utf8.size());
  utf8ToWide(utf8.data(), wide.data(), static_cast<int>(wide.size()));
  size_t length = wideLength(wide.data());
  Array<wchar> text(length * 2 + 1);
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    if (wide[i] == '\n') text[n++] = u'\r';
    text[n++] = wide[i];
  }
  // The rendering ends every line; the control needs no end after the last.
  while (n >= 2 && text[n - 1] == u'\n' && text[n - 2] == u'\r') n -= 2;
  text[n] = 0;
  SetWindowTextW(control, reinterpret_cast<const wchar_t*>(text.data()));
}

}  // namespace

void showTextInControl(HWND control, const char* html) {
  if (control == nullptr) return;
  RichText doc;
  parseRichText(html, &doc);
  HWND pane = control;
  if (!isRichEdit2(pane)) {
    pane = replaceByRichEdit(control);
    if (pane == nullptr) {
      showPlain(control, doc);
      return;
    }
  }
  LinkTable* table = tableOf(pane);
  if (table == nullptr) {
    table = heapNew<LinkTable>();
    SetPropW(pane, kTableProperty, table);
    // Without the subclass calls the text still shows; its links do nothing.
    if (subclassCalls().set != nullptr) {
      subclassCalls().set(pane, subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(table));
      subclassCalls().set(GetParent(pane), subclassProc, kSubclassId, 0);
    }
  }
  fill(pane, doc, table);
}

void setLinkOpener(LinkOpener opener) { gOpener = opener; }

bool clickPaneLink(HWND pane, int position) {
  LinkTable* table = tableOf(pane);
  if (table == nullptr || rangeAt(table, position) < 0) return false;
  ENLINK link;
  memset(&link, 0, sizeof(link));
  link.nmhdr.hwndFrom = pane;
  link.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(pane));
  link.nmhdr.code = EN_LINK;
  link.chrg.cpMin = position;
  link.chrg.cpMax = position + 1;
  static const UINT kMessages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP};
  for (UINT message : kMessages) {
    link.msg = message;
    sendMessage(GetParent(pane), WM_NOTIFY, link.nmhdr.idFrom, reinterpret_cast<LPARAM>(&link));
  }
  return true;
}
