// Test access to the windows: a hook that sees every dialog once it is set
// up, and helpers that read and change its controls and press its buttons
// the way a user would. Nothing in the module sets the hook.
#pragma once

#include "platform/defs.h"

// Called with the dialog's resource name and its window (HWND) at the end of
// its initialisation (the start window: once it is shown).
using DialogHook = void (*)(const char* dialogName, void* dialog);
void setDialogHook(DialogHook hook);
// The hook in force, or none (the dialogs call it).
DialogHook dialogHook();

// The text of a control (false when the dialog has no such control).
bool dialogItemText(void* dialog, int id, char* out, int size);
// The same as the window has it, in UTF-16.
bool dialogItemTextWide(void* dialog, int id, wchar_t* out, int size);
void setDialogItemText(void* dialog, int id, const char* text);
bool isDialogItemEnabled(void* dialog, int id);
// Queues a click on a button: it is handled once the dialog's loop runs.
void pressDialogButton(void* dialog, int id);
// The window's caption.
bool dialogCaption(void* dialog, char* out, int size);
// The character effects of the text pane at a character position: true
// when it is bold, *colour the text colour (0x00BBGGRR) or -1 for automatic.
bool paneCharFormat(void* dialog, int position, bool* bold, long* colour);
// Calls `visit` with the dialog's caption (id 0) and then each child
// control's id and text, as the window has them.
void forEachDialogText(void* dialog, void (*visit)(int id, const wchar_t* text, void* context), void* context);
