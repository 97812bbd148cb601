// The intro and license texts as a read-only text control shows them: the
// plain text of their HTML (a text without closing tags is plain text whose
// line breaks and runs of spaces survive), with CR LF line ends. Archive
// texts are untrusted, so nothing here interprets more of HTML than the
// line breaks; no script, no links, no remote content.
#pragma once

#include <windows.h>

// Sets the plain form of `html` as the text of `control`; without memory
// the control keeps its previous text.
void showTextInControl(HWND control, const char* html);
