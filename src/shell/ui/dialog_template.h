// DialogTemplate: a dialog built in memory, so the module needs no dialog
// resources. Each dialog is described by its resource name, caption and
// controls in dialog units; building it passes every caption and control
// text through the translation block (kind '$', the dialog's name as
// context) and applies the block's size factors and text direction, the
// way a translated resource dialog would look.
//
// The template is the extended form with "MS Shell Dlg 2" and DS_SHELLFONT,
// so dialogs take the system's dialog font (Segoe UI on current systems)
// and scale with it at every DPI.
#pragma once

#include <windows.h>

#include "platform/defs.h"

// Predefined control classes of the dialog manager.
enum class DialogClass : WORD { Button = 0x80, Edit = 0x81, Static = 0x82, ComboBox = 0x85, Progress = 0 };

class DialogTemplate {
 public:
  DialogTemplate(const char* name, const char* caption, int x, int y, int cx, int cy, DWORD style);
  ~DialogTemplate();
  DialogTemplate(const DialogTemplate&) = delete;
  DialogTemplate& operator=(const DialogTemplate&) = delete;

  // Adds a control; `text` is English (translated here) or none; id -1 for
  // controls the program never addresses.
  void add(int id, DialogClass cls, const char* text, int x, int y, int cx, int cy, DWORD style, DWORD exStyle = 0);
  // A button whose (translated) text gets an access key on its first
  // character when it has none. The English text, and so the translation
  // key, stays the plain word.
  void addWithMnemonic(int id, const char* text, int x, int y, int cx, int cy, DWORD style);

  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words); }
  const char* name() const { return dialogName; }

 private:
  void put(WORD w);
  void putLong(DWORD d);
  void putText(const char* text, bool translateIt, bool mnemonic = false);
  void align();
  void addItem(int id, DialogClass cls, const char* text, int x, int y, int cx, int cy, DWORD style, DWORD exStyle,
               bool mnemonic);

  const char* dialogName;
  WORD* words;
  size_t used = 0;
  size_t capacity;
  size_t countAt = 0;  // where the item count is
  int xPercent = 100, yPercent = 100;
  bool full = false;
};

// A window text from UI text (ANSI with UTF-8 runs, charset.h), for the
// wide API; cut to `size` units.
void toWindowText(const char* text, wchar_t* out, int size);
// Sets a window's text from UI text.
void setWindowText(HWND window, const char* text);
void setItemText(HWND dialog, int id, const char* text);
// Paths and names read left to right in every layout: in a right-to-left
// dialog the control (and its parts, such as a combo box's field) drops the
// mirroring and right-to-left reading it inherited.
void keepLeftToRight(HWND control);
