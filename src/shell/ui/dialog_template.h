// DialogTemplate: a dialog built in memory, so the module needs no dialog
// resources. Each dialog is described by its resource name, caption and
// controls in dialog units; building it passes every caption and control
// text through the translation block (kind '$', the dialog's name as
// context) and applies the block's size factors and text direction, the
// way a translated resource dialog would look.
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

  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words); }
  const char* name() const { return dialogName; }

 private:
  void put(WORD w);
  void putText(const char* text, bool translateIt);
  void align();

  const char* dialogName;
  WORD* words;
  size_t used = 0;
  size_t capacity;
  int xPercent = 100, yPercent = 100;
  bool full = false;
};
