// The text conversions of html_text.h. All three walk the text once; none of
// them reads past the terminating zero, whatever the text holds.
#include "shell/html_text.h"

#include <cstring>

#include "platform/memory.h"

namespace {

const char kStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// ASCII case-insensitive prefix test; tags are ASCII.
bool startsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix != 0; s++, prefix++) {
    char a = *s, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

const char* findNoCase(const char* s, const char* what) {
  for (; *s != 0; s++)
    if (startsWithNoCase(s, what)) return s;
  return nullptr;
}

bool isCrLf(const char* p) { return p[0] == '\r' && p[1] == '\n'; }

}  // namespace

bool hasClosingTag(const char* text) {
  size_t length = strlen(text);
  for (size_t i = 0; i + 1 < length; i++) {
    if (text[i] != '<' || text[i + 1] != '/') continue;
    for (size_t k = 2; k <= 19 && i + k < length; k++)
      if (text[i + k] == '>') return true;
  }
  return false;
}

void plainToHtml(char* buffer, size_t capacity) {
  if (capacity == 0) return;
  size_t length = strlen(buffer);
  char* out = static_cast<char*>(heapAlloc(htmlBufferSize(length)));
  size_t room = capacity - 1;
  size_t n = 0;
  auto put = [&](const char* s, size_t count) {
    if (count > room - n) count = room - n;
    memcpy(out + n, s, count);
    n += count;
  };
  put(kStyle, sizeof(kStyle) - 1);
  for (size_t i = 0; i < length;) {
    if (isCrLf(buffer + i) && isCrLf(buffer + i + 2)) {
      // A run of n >= 2 line ends gives n - 1 paragraph breaks.
      i += 4;
      put("<br>", 4);
      while (isCrLf(buffer + i)) {
        put("<br>", 4);
        i += 2;
      }
      continue;
    }
    if (buffer[i] == ' ' && i > 0 && buffer[i - 1] == ' ') put("&nbsp;", 6);
    else put(buffer + i, 1);
    i++;
  }
  memcpy(buffer, out, n);
  buffer[n] = 0;
  heapFree(out);
}

char* htmlToPlain(const char* text) {
  size_t length = strlen(text);
  char* out = static_cast<char*>(heapAlloc(length + 1));
  size_t n = 0;
  bool tagMode = hasClosingTag(text);
  const char* end = text + length;
  const char* p = text;
  // Every step writes at most as many bytes as it consumes from the input,
  // so `out` never needs more than the input's length.
  while (p < end) {
    if (*p != '<') {
      char c = *p;
      if (tagMode && (c == '\r' || c == '\n')) {
        if (n > 0 && out[n - 1] != ' ') out[n++] = ' ';
        p++;
        continue;
      }
      if (tagMode && c == '&') {
        const char* semicolon = nullptr;
        for (int k = 1; k <= 19 && p + k < end; k++)
          if (p[k] == ';') {
            semicolon = p + k;
            break;
          }
        if (semicolon != nullptr) {
          p = semicolon + 1;
          continue;
        }
      }
      if (c == ' ' && n > 0 && out[n - 1] == ' ') {
        p++;
        continue;
      }
      out[n++] = c;
      p++;
      continue;
    }
    // A tag. The line breaks it stands for are shorter than the tag itself.
    if (startsWithNoCase(p, "</p>")) {
      memcpy(out + n, "\r\n\r\n", 4);
      n += 4;
    } else if (startsWithNoCase(p, "<br>")) {
      memcpy(out + n, "\r\n", 2);
      n += 2;
    }
    if (startsWithNoCase(p, "<style>")) {
      const char* close = findNoCase(p + 7, "</style>");
      p = close != nullptr ? close + 8 : end;
      continue;
    }
    const char* close = strchr(p, '>');
    p = close != nullptr ? close + 1 : end;
  }
  out[n] = 0;
  return out;
}
