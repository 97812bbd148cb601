#include "shell/ui/text_view.h"

#include <cstring>

#include "platform/memory.h"
#include "shell/html_text.h"

void showTextInControl(HWND control, const char* html) {
  size_t length = strlen(html);
  char* buffer = static_cast<char*>(heapAlloc(htmlBufferSize(length)));
  memcpy(buffer, html, length + 1);
  if (!hasClosingTag(buffer)) plainToHtml(buffer, htmlBufferSize(length));
  char* plain = htmlToPlain(buffer);
  heapFree(buffer);
  if (plain == nullptr) return;
  // Every line end becomes CR LF (an edit control shows nothing for a lone
  // LF), and the spaces that HTML layout would hide at a line's start go.
  size_t plainLength = strlen(plain);
  char* out = static_cast<char*>(heapAlloc(plainLength * 2 + 1));
  size_t n = 0;
  bool lineStart = true;
  for (const char* p = plain; *p != 0; p++) {
    if (*p == '\r' || *p == '\n') {
      if (*p == '\r' && p[1] == '\n') p++;
      out[n++] = '\r';
      out[n++] = '\n';
      lineStart = true;
      continue;
    }
    if (lineStart && *p == ' ') continue;
    lineStart = false;
    out[n++] = *p;
  }
  out[n] = 0;
  heapFree(plain);
  SetWindowTextA(control, out);
  heapFree(out);
}
