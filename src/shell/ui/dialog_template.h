// DialogTemplate: a dialog built in memory, so the module needs no dialog
// resources. Each dialog is described by a table: its resource name,
// caption and controls in dialog units; building it passes every caption
// and control text through the translation block (kind '$', the dialog's
// name as context) and applies the block's size factors and text direction,
// the way a translated resource dialog would look.
//
// The template is the extended form with "MS Shell Dlg 2" and DS_SHELLFONT,
// so dialogs take the system's dialog font (Segoe UI on current systems)
// and scale with it at every DPI.
#pragma once

#include <windows.h>

#include "platform/defs.h"

// Predefined control classes of the dialog manager.
enum class DialogClass : BYTE { Button = 0x80, Edit = 0x81, Static = 0x82, ComboBox = 0x85, Progress = 0 };

// Item flags.
enum : BYTE {
  // A button whose (translated) text gets an access key on its first
  // character when it has none. The English text, and so the translation
  // key, stays the plain word.
  kItemMnemonic = 1,
  kItemClientEdge = 2,  // WS_EX_CLIENTEDGE
};

// One control: id -1 for controls the program never addresses; x, y, width
// and height in dialog units; `text` is English (translated when the dialog
// is built) or none.
struct DialogItem {
  short id;
  DialogClass cls;
  BYTE flags;
  short rect[4];
  DWORD style;  // WS_CHILD and WS_VISIBLE are added
  const char* text;
};

// Styles the dialogs share.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kDefaultButton = BS_DEFPUSHBUTTON | WS_TABSTOP;
// The read-only text of the start window and the license.
constexpr DWORD kTextPane = ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP;

template <size_t N>
constexpr int countOf(const DialogItem (&)[N]) {
  return static_cast<int>(N);
}

struct DialogLayout {
  const char* name;  // the resource name, the context of its translations
  const char* caption;
  short rect[4];
  DWORD style;  // DS_SHELLFONT is added
  const DialogItem* items;
  int count;
};

class DialogTemplate {
 public:
  explicit DialogTemplate(const DialogLayout& layout);
  ~DialogTemplate();
  DialogTemplate(const DialogTemplate&) = delete;
  DialogTemplate& operator=(const DialogTemplate&) = delete;

  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words); }
  const char* name() const { return dialogName; }

 private:
  // Each writes at `out` and returns the word after what it wrote.
  WORD* putRect(WORD* out, const short* rect) const;
  WORD* putText(WORD* out, const char* text, bool mnemonic) const;

  const char* dialogName;
  WORD* words;
  int percent[2];  // the translation's size factors: x, y
};

// SendMessageW through one function of our own: the link-time optimiser
// passes its arguments in registers, so each of the many calls costs less
// than a call of the system's function, whose arguments all go through the
// stack.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same for SendDlgItemMessageW and GetDlgItem.
LRESULT sendItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND dialogItem(HWND dialog, int id);

// A window text from UI text (ANSI with UTF-8 runs, charset.h), for the
// wide API; cut to `size` units.
void toWindowText(const char* text, wchar_t* out, int size);
// Sets a window's text from UI text.
void setWindowText(HWND window, const char* text);
void setItemText(HWND dialog, int id, const char* text);
// A control's rectangle in its parent's client coordinates.
void childRect(HWND child, HWND parent, RECT* r);
// Paths and names read left to right in every layout: in a right-to-left
// dialog the control (and its parts, such as a combo box's field) drops the
// mirroring and right-to-left reading it inherited.
void keepLeftToRight(HWND control);
