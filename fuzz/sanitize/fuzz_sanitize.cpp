// Fuzz target for entry-name sanitising: whatever an archive stores as a
// name, the path extraction writes under must stay inside the destination.
// For every input the result is checked (abort on violation) to be
//   - not rooted (no leading '\' or '/', hence no server and share prefix),
//   - free of a drive prefix (no ':' as its second character),
//   - free of ".." and of every part made of dots and spaces with two or more
//     dots, which Windows trims to ".." ("...", ".. ", ". ."),
//   - a fixed point: sanitising it again changes nothing,
// both for the pointer into the input and for the copy cut to a name buffer.
//
// The first input byte selects the form; the rest is the name:
//   0: narrow text (bytewise, up to the first zero byte),
//   1: UTF-16 text, two bytes per unit, little-endian,
//   2: a Unicode name field as stored in a file block (the UTF-8 form when it
//      holds no zero byte, else narrow text, a zero byte and the encoded
//      UTF-16 form), read by convertNames and resolved as extraction does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/block_headers.h"
#include "archive/entry_names.h"
#include "platform/path.h"

namespace {

template <class C>
size_t length(const C* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

template <class C>
void fail(const char* what, const C* s) {
  fprintf(stderr, "sanitize property violated: %s:", what);
  for (size_t i = 0; s[i] != 0; i++) fprintf(stderr, " %04x", unsigned(s[i]));
  fprintf(stderr, "\n");
  abort();
}

// The property, checked independently of how sanitizePath works.
template <class C>
void checkSafe(const C* s) {
  if (isPathSeparator(s[0])) fail("rooted", s);
  if (s[0] != 0 && s[1] == ':') fail("drive prefix", s);
  for (const C* part = s;;) {
    const C* end = part;
    int dots = 0;
    bool onlyDots = true;
    for (; *end != 0 && !isPathSeparator(*end); end++) {
      if (*end == '.') dots++;
      else if (*end != ' ') onlyDots = false;
    }
    if (onlyDots && dots >= 2) fail("dots-only part", s);
    if (*end == 0) break;
    part = end + 1;
  }
}

template <class C>
void checkSanitize(const C* in) {
  C out[kNameSize];
  const C* result = sanitizePath(in, out);
  checkSafe(result);
  checkSafe(out);
  C again[kNameSize];
  if (sanitizePath(result, again) != result) fail("not a fixed point", result);
  if (sanitizePath(out, again) != out) fail("copy not a fixed point", out);
  if (length(result) < size_t(kNameSize) && memcmp(out, result, (length(result) + 1) * sizeof(C)) != 0)
    fail("copy differs", result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  int mode = data[0] % 3;
  data++;
  size--;
  if (mode == 0) {
    std::vector<char> narrow(data, data + size);
    narrow.push_back(0);
    checkSanitize(narrow.data());
  } else if (mode == 1) {
    std::vector<wchar> wide(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) wide[i / 2] = wchar(data[i] | data[i + 1] << 8);
    checkSanitize(wide.data());
  } else {
    // Name fields are at most 64 KiB; the reader keeps a zero byte after them.
    std::vector<byte> field(data, data + size);
    field.push_back(0);
    FileHeader h{};
    h.flags = FileUnicodeName;
    h.unpackVersion = 29;
    convertNames(h, field.data(), size);
    char name[kNameSize];
    wchar wideName[kNameSize];
    safeEntryNames(h.name, (h.flags & FileUnicodeName) != 0 ? h.wideName : nullptr, name, wideName);
    checkSafe(name);
    checkSafe(wideName);
  }
  return 0;
}
