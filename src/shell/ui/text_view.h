// The intro and license texts in a window: the RichText of the text (see
// shell/rich_text.h) with its formatting in a rich edit control. Headings,
// emphasis, font colours and sizes, monospaced text, list indents and links
// are character and paragraph formats of the control; the text itself is
// the parser's, so the window shows what the terminal shows.
//
// Links are the control's link text. A link opens only on a click (button
// down and up on the same link), only for http, https and mailto targets,
// percent-encoded so the target stays one argument, and through the
// system's launcher. Nothing is ever fetched to show the text.
#pragma once

#include <windows.h>

// Shows `html` (HTML or plain text) in `control`. A control that is not a
// rich edit control of version 2 or later is first replaced by one at the
// same place, with the same identifier, tab position and font; without
// that library the control gets the plain rendering. When the control is
// emptied later (the log takes the pane over), the text's formats and links
// go with it.
void showTextInControl(HWND control, const char* html);

// Puts a new control of class `cls` in place of `control`: at its place
// (`grow` pixels wider and higher), with its identifier, tab position, font
// and focus. Returns the new control, or none (the old one stays).
HWND replaceControl(HWND control, const wchar_t* cls, DWORD exStyle, DWORD style, int grow);

// --- test access ---
// Opens a checked link target; tests put a recorder in place of the system's
// launcher (none restores it).
using LinkOpener = void (*)(const char* target);
void setLinkOpener(LinkOpener opener);
// Clicks the link text at character `position` of the pane, through the
// notifications the control sends its parent; false when there is no link.
bool clickPaneLink(HWND pane, int position);
