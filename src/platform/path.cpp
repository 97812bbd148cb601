#include "platform/path.h"

#include <cstring>

#include "platform/charset.h"

namespace {

// Byte stepping for the wide forms; narrow text goes through nextChar.
inline const wchar* step(const wchar* p) { return *p != 0 ? p + 1 : p; }
inline const char* step(const char* p) { return nextChar(p); }

template <class C>
const C* pointToNameT(const C* path) {
  const C* name = nullptr;
  if (sizeof(C) == 1 && !hasLeadBytes()) {
    // Every byte a character: the plain byte loop, without a call per byte
    // (names are split for every entry extracted).
    for (const C* p = path; *p != 0; p++) {
      if (isPathSeparator(*p)) name = p + 1;
    }
  } else {
    for (const C* p = path; *p != 0; p = step(p)) {
      if (isPathSeparator(*p)) name = p + 1;
    }
  }
  if (name != nullptr) return name;
  if (path[0] != 0 && path[1] == ':') return path + 2;
  return path;
}

template <class C>
void copyPathPartT(const C* path, C* out, size_t outSize) {
  if (outSize == 0) return;
  size_t n = size_t(pointToNameT(path) - path);
  if (n >= outSize) n = outSize - 1;
  memmove(out, path, n * sizeof(C));
  out[n] = 0;
}

template <class C>
bool hasWildcardT(const C* s) {
  for (; *s != 0; s = step(s)) {
    if (*s == '*' || *s == '?') return true;
  }
  return false;
}

// Drops what would root the path, as long as any is left: a drive letter
// and ':' (any character before the ':'), a \\server\share\ prefix, and a
// leading run of separators and dots up to its last separator (a leading
// ..\ or .\ or \ goes; a leading .name stays).
template <class C>
const C* skipRoots(const C* start) {
  for (;;) {
    const C* p = start;
    if (p[0] != 0 && p[1] == ':') p += 2;
    if (p[0] == '\\' && p[1] == '\\') {
      const C* server = p + 2;
      while (*server != 0 && *server != '\\') server++;
      if (*server == '\\') {
        const C* share = server + 1;
        while (*share != 0 && *share != '\\') share++;
        if (*share == '\\') p = share + 1;
      }
    }
    for (const C* s = p; *s == '.' || isPathSeparator(*s); s++) {
      if (isPathSeparator(*s)) p = s + 1;
    }
    if (p == start) return start;
    start = p;
  }
}

// The position after the last part that can act as "..": two or more dots
// and nothing but spaces besides ("..", "...", ".. ", ". ."), since Windows
// drops trailing dots and spaces from path parts. Such a part and everything
// before it go. `start` itself when there is none.
template <class C>
const C* skipParentParts(const C* start) {
  const C* result = start;
  for (const C* part = start;;) {
    const C* end = part;
    bool onlyDots = true;
    int dots = 0;
    for (; *end != 0 && !isPathSeparator(*end); end++) {
      if (*end == '.') dots++;
      else if (*end != ' ') onlyDots = false;
    }
    if (onlyDots && dots >= 2) result = *end != 0 ? end + 1 : end;
    if (*end == 0) return result;
    part = end + 1;
  }
}

// Both steps run until neither changes anything: dropping a ".." part can
// expose a separator, a drive or a share prefix ("a\...\\tmp\x",
// "a\..\Z:\x"), and dropping a drive can expose a dots-only part
// ("C:. .\x"). Each round moves the start forward, so this ends; the result
// is neither rooted nor prefixed, holds no part that acts as "..", and
// sanitising it again gives it back unchanged.
template <class C>
const C* sanitizeT(const C* path, C* out) {
  const C* start = path;
  for (;;) {
    const C* next = skipParentParts(skipRoots(start));
    if (next == start) break;
    start = next;
  }
  if (out != nullptr) {
    size_t n = 0;
    for (; start[n] != 0 && n + 1 < kNameSize; n++) out[n] = start[n];
    out[n] = 0;
    if (start[n] != 0) {
      // Cut inside a part: the copy's last part may now read as ".." (from
      // "..x"), so the copy is made safe on its own.
      const C* safe = sanitizeT(out, static_cast<C*>(nullptr));
      size_t len = n - size_t(safe - out);
      memmove(out, safe, (len + 1) * sizeof(C));
    }
  }
  return start;
}

}  // namespace

const char* pointToName(const char* path) { return pointToNameT(path); }
const wchar* pointToName(const wchar* path) { return pointToNameT(path); }

const char* pointToLastChar(const char* s) {
  const char* last = s;
  for (const char* p = s; *p != 0; p = nextChar(p)) last = p;
  return last;
}

const char* getExtension(const char* name) { return findLastCharMb(pointToName(name), '.'); }

bool hasExtension(const char* name, const char* ext) {
  const char* dot = getExtension(name);
  return dot != nullptr && compareNoCase(dot + 1, ext) == 0;
}

bool hasWildcardChar(const char* s) { return s != nullptr && hasWildcardT(s); }
bool hasWildcardChar(const wchar* s) { return s != nullptr && hasWildcardT(s); }

bool isWildcard(const char* name, const wchar* wideName) {
  if (wideName != nullptr && wideName[0] != 0) return hasWildcardT(wideName);
  return hasWildcardChar(name);
}

void copyPathPart(const char* path, char* out, size_t outSize) { copyPathPartT(path, out, outSize); }
void copyPathPart(const wchar* path, wchar* out, size_t outSize) { copyPathPartT(path, out, outSize); }

void removeNameFromPath(char* path) {
  char* name = pointToName(path);
  if (name > path && isPathSeparator(name[-1])) {
    size_t sep = size_t(name - 1 - path);
    bool root = sep == 0 || (sep == 2 && path[1] == ':');
    if (!root) name--;
  }
  *name = 0;
}

bool isDriveLetter(const char* s) {
  char c = charUpper(s[0]);
  return c >= 'A' && c <= 'Z' && s[1] == ':';
}

void getPathRoot(const char* path, char* out, size_t outSize) {
  if (outSize == 0) return;
  size_t n = 0;
  if (isDriveLetter(path)) {
    n = 2;
  } else if (path[0] == '\\' && path[1] == '\\') {
    const char* server = findCharMb(path + 2, '\\');
    if (server != nullptr) {
      const char* share = findCharMb(server + 1, '\\');
      n = share != nullptr ? size_t(share + 1 - path) : strlen(path);
    }
  }
  if (n + (n == 2 ? 1 : 0) >= outSize) n = 0;
  memcpy(out, path, n);
  if (n == 2) out[n++] = '\\';
  out[n] = 0;
}

void slashesToBackslashes(char* src, char* out, size_t outSize) {
  char* dst = src;
  if (out != nullptr) {
    size_t len = strlen(src);
    if (len >= outSize) {
      if (outSize > 0) out[0] = 0;
      return;
    }
    memcpy(out, src, len + 1);
    dst = out;
  }
  for (char* p = dst; *p != 0; p = nextChar(p)) {
    if (*p == '/') *p = '\\';
  }
}

uint32 parseVersionSuffix(char* name, wchar* wideName, bool cut) {
  uint32 version = 0;
  char* semicolon = name != nullptr ? findLastCharMb(name, ';') : nullptr;
  if (semicolon != nullptr) version = parseDecimal(semicolon + 1);
  wchar* wideSemicolon = wideName != nullptr ? const_cast<wchar*>(wideFindLastChar(wideName, ';')) : nullptr;
  if (version == 0 && wideSemicolon != nullptr) version = parseDecimal(wideSemicolon + 1);
  if (cut) {
    if (semicolon != nullptr) *semicolon = 0;
    if (wideSemicolon != nullptr) *wideSemicolon = 0;
  }
  return version;
}

const char* sanitizePath(const char* path, char* out) { return sanitizeT(path, out); }
const wchar* sanitizePath(const wchar* path, wchar* out) { return sanitizeT(path, out); }

bool isNameUsable(const char* name) {
  if (*name == 0) return false;
  for (const char* p = name; *p != 0; p = nextChar(p)) {
    byte c = byte(*p);
    if (c == ':' && p - name >= 2) return false;
    if (c < 32 || strchr("?*<>|\"", c) != nullptr) return false;
  }
  return true;
}

void makeNameUsable(char* name, bool strict) {
  for (char* p = name; *p != 0; p = nextChar(p)) {
    byte c = byte(*p);
    if (c == '?' || c == '*' || (strict && (c < 32 || strchr("<>|\"", c) != nullptr)) || (c == ':' && p - name >= 2))
      *p = '_';
  }
}
