// The shared UTF-8 reader: what it reports for well-formed, ill-formed and
// cut sequences (the callers' policies rely on length, complete and valid),
// and that the writer's output reads back at every length boundary.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/utf8.h"

namespace {

TEST(Utf8Test, ReadReportsLengthAndForm) {
  struct Case {
    const char* bytes;
    size_t left;
    uint32 value;
    int length;
    bool complete, valid;
  };
  const Case cases[] = {
      {"A", 1, 'A', 1, true, true},
      {"\xC3\xA9", 2, 0xE9, 2, true, true},
      {"\xE2\x82\xAC", 3, 0x20AC, 3, true, true},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 4, true, true},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF, 4, true, true},
      // Complete but ill-formed: overlong, a surrogate, beyond the last plane.
      {"\xC0\x80", 2, 0, 2, true, false},
      {"\xE0\x9F\xBF", 3, 0x7FF, 3, true, false},
      {"\xED\xA0\x80", 3, 0xD800, 3, true, false},
      {"\xF4\x90\x80\x80", 4, 0x110000, 4, true, false},
      // Cut by a terminator, by the end of the input, by a byte that is no
      // continuation: the bytes up to there.
      {"\xE2\x82", 3, 0x82, 2, false, false},
      {"\xE2\x82\xAC", 2, 0x82, 2, false, false},
      {"\xC3"
       "A",
       2, 0x03, 1, false, false},
      // Bytes that start no sequence.
      {"\x80", 1, 0x80, 1, false, false},
      {"\xF8\x80", 2, 0xF8, 1, false, false},
  };
  for (const Case& c : cases) {
    Utf8Char u = readUtf8(reinterpret_cast<const byte*>(c.bytes), c.left);
    EXPECT_EQ(u.value, c.value) << c.bytes;
    EXPECT_EQ(u.length, c.length) << c.bytes;
    EXPECT_EQ(u.complete, c.complete) << c.bytes;
    EXPECT_EQ(u.valid, c.valid) << c.bytes;
  }
}

TEST(Utf8Test, WrittenFormsReadBack) {
  for (uint32 u : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    char bytes[5] = {};
    int n = writeUtf8(u, bytes);
    EXPECT_EQ(n, u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4) << u;
    Utf8Char back = readUtf8(reinterpret_cast<const byte*>(bytes), size_t(n));
    EXPECT_TRUE(back.valid) << u;
    EXPECT_EQ(back.value, u);
    EXPECT_EQ(back.length, n);
  }
}

}  // namespace
