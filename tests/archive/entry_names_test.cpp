// Decoding of the compact UTF-16 name form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/entry_names.h"

namespace {

// Decodes a name field made of `narrow`, a zero byte and `enc`.
std::u16string decode(const std::string& narrow, const std::vector<byte>& enc, size_t capacity = 1024) {
  std::vector<byte> field(narrow.begin(), narrow.end());
  field.push_back(0);
  field.insert(field.end(), enc.begin(), enc.end());
  std::vector<wchar> out(capacity + 1, 0xEEEE);
  decodeWideName(field.data(), field.size(), field.data() + narrow.size() + 1, enc.size(), out.data(), capacity);
  EXPECT_EQ(out[capacity], 0xEEEE) << "wrote past the capacity";
  return std::u16string(out.data());
}

}  // namespace

TEST(DecodeWideName, Opcodes) {
  struct Case {
    const char* what;
    std::string narrow;
    std::vector<byte> enc;
    std::u16string want;
  } cases[] = {
      {"opcode 1 with high byte 0, stops when the bytes run out", "a", {0x00, 0x40, 0x42}, u"\u0042"},
      {"plain run copies the narrow name", "abc", {0x04, 0xC0, 0x01}, u"abc"},
      {"corrected run", "abc", {0x04, 0xC0, 0x81, 0x01}, u"\u0462\u0463\u0464"},
      {"opcodes 0, 1, 2", "xyz", {0x04, 0x18, 'a', 0x30, 0x34, 0x12}, u"a\u0430\u1234"},
      {"second flag byte after four opcodes", "", {0x00, 0x00, 'a', 'b', 'c', 'd', 0x00, 'e'}, u"abcde"},
      {"no encoded bytes", "abc", {}, u""},
      {"only the high byte", "abc", {0x04}, u""},
      {"opcode 2 cut short yields nothing", "a", {0x00, 0x80, 0x41}, u""},
      {"opcode 3 missing its correction byte", "ab", {0x00, 0xC0, 0x80}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.narrow, c.enc), c.want);
  }
}

TEST(DecodeWideName, RunPastTheNarrowTextStaysInTheField) {
  // A run of 129 units from a 5-byte field reads the narrow text, its zero
  // byte and the encoded bytes by position; past the field it gives 0.
  std::vector<byte> field = {'a', 0, 0x00, 0xC0, 0x7F};
  std::vector<wchar> out(1024, 0xEEEE);
  decodeWideName(field.data(), field.size(), field.data() + 2, 3, out.data(), 1024);
  const wchar head[] = {u'a', 0, 0x00, 0xC0, 0x7F};
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], head[i]) << i;
  for (int i = 5; i <= 129; i++) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[130], 0xEEEE);
}

TEST(DecodeWideName, StopsAtTheCapacity) {
  // A run of 10 into room for 4 units: 3 units and the terminator.
  EXPECT_EQ(decode("abcdefghij", {0x00, 0xC0, 0x08}, 4), u"abc");
  EXPECT_EQ(decode("abcdefghij", {0x00, 0xC0, 0x08}, 11), u"abcdefghij");
}
