// Character sets: UTF-8 decoding, code page conversions, multi-byte
// stepping with an installed lead-byte table, comparison and numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/charset.h"

namespace {

std::u16string decode(const char* utf8, int dstSize = 64) {
  std::u16string out(size_t(dstSize), u'\xffff');
  utf8ToWide(utf8, out.data(), dstSize);
  return std::u16string(out.c_str());
}

TEST(Charset, Utf8ToWide) {
  struct Case {
    const char* in;
    int dstSize;
    std::u16string out;
  };
  const Case cases[] = {
      {"A\xC3\xA9", 64, u"A\u00e9"},
      {"\xF0\x9F\x98\x80", 64, u"\xD83D\xDE00"},
      {"A\x80"
       "B",
       64, u"A"},                       // stray continuation byte stops
      {"x\xE2\x82", 64, u"x"},          // cut by the terminator
      {"\xF4\x90\x80\x80z", 64, u""},   // above 0x10FFFF
      {"A\xF0\x9F\x98\x80", 3, u"A"},   // the pair needs two units
      {"ABCD", 3, u"AB"},               // room for two and the terminator
      {"\xC0\x80x", 64, u""},           // an overlong zero ends the text
      {"\xED\xA0\x80", 64, u"\xD800"},  // surrogate form kept as one unit
      {"\xF8\x88\x80\x80\x80", 64, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.in, c.dstSize), c.out) << c.in;
  // One unit of room holds only the terminator.
  EXPECT_EQ(decode("abc", 1), u"");
}

TEST(Charset, CodePageConversions) {
  // OEM 0x82 is e-acute, 0x81 u-umlaut; ANSI has them at 0xE9 and 0xFC.
  char text[] = "\x82t\x81";
  oemToAnsi(text, text);
  EXPECT_STREQ(text, "\xe9t\xfc");
  ansiToOem(text, text);
  EXPECT_STREQ(text, "\x82t\x81");
  EXPECT_STREQ(oemToAnsiStatic("caf\x82"), "caf\xe9");
  EXPECT_EQ(upperOem('\x82'), '\x90');  // E-acute in OEM
  EXPECT_EQ(charUpper('a'), 'A');
  EXPECT_EQ(charUpper('\xe9'), '\xc9');

  wchar wide[16];
  ASSERT_TRUE(ansiToWide("\x80\xe9", wide, 16));
  EXPECT_EQ(std::u16string(wide), u"\u20ac\u00e9");
  char narrow[16];
  ASSERT_TRUE(wideToAnsi(u"\u20ac\u00e9!", narrow, 16));
  EXPECT_STREQ(narrow, "\x80\xe9!");
  EXPECT_FALSE(wideToAnsi(u"toolong", narrow, 4));
  EXPECT_FALSE(ansiToWide("toolong", wide, 4));
}

TEST(Charset, BytePairs) {
  byte raw[8] = {};
  wideToBytes(u"A\u0102", raw, 8);
  const byte expected[6] = {0x41, 0, 0x02, 0x01, 0, 0};
  EXPECT_EQ(0, memcmp(raw, expected, 6));
  wchar back[4] = {1, 1, 1, 1};
  bytesToWide(raw, back, 4);
  EXPECT_EQ(std::u16string(back), u"A\u0102");
  // The count bounds both directions.
  wchar two[3] = {9, 9, 9};
  bytesToWide(raw, two, 2);
  EXPECT_EQ(two[2], 9);
}

class LeadBytes : public ::testing::Test {
 protected:
  // A double-byte code page whose lead bytes are 0x81-0x9F and 0xE0-0xFC.
  void SetUp() override {
    bool flags[256] = {};
    for (int c = 0x81; c <= 0x9F; c++) flags[c] = true;
    for (int c = 0xE0; c <= 0xFC; c++) flags[c] = true;
    setLeadByteTable(flags, true);
  }
  void TearDown() override { setLeadByteTable(nullptr, false); }
};

TEST_F(LeadBytes, StepsOverTwoByteCharacters) {
  const char* text =
      "a\x95\x5c"
      "b\\c";  // 0x95 0x5C is one character
  EXPECT_EQ(findLastCharMb(text, '\\'), text + 4);
  EXPECT_EQ(findCharMb(text, '\\'), text + 4);
  EXPECT_EQ(findCharMb("\x95\x5c", '\\'), nullptr);
  EXPECT_EQ(nextChar(text + 1), text + 3);
  // A lead byte right before the terminator ends there.
  const char* cut = "x\x95";
  EXPECT_EQ(nextChar(cut + 1), cut + 2);
  EXPECT_EQ(nextChar(cut + 2), cut + 2);

  setLeadByteTable(nullptr, false);
  EXPECT_EQ(findLastCharMb(text, '\\'), text + 4);
  EXPECT_EQ(findCharMb(text, '\\'), text + 2);
}

TEST(Charset, ComparisonAndNumbers) {
  EXPECT_EQ(compareNoCase("Setup", "SETUP"), 0);
  EXPECT_EQ(compareNoCase("caf\xe9", "CAF\xc9"), 0);
  EXPECT_NE(compareNoCase("Setup", "Setup2"), 0);
  EXPECT_EQ(compareNoCaseN("__VEK_x", "__vek_", 6), 0);
  EXPECT_NE(compareNoCaseN("__vek", "__vek_", 6), 0);
  EXPECT_TRUE(isPrintableAscii("a b~\x7f"));
  EXPECT_TRUE(isPrintableAscii(""));
  EXPECT_FALSE(isPrintableAscii("tab\t"));
  EXPECT_FALSE(isPrintableAscii(u"\u00e9"));

  struct Case {
    const char* text;
    uint32 value;
  };
  const Case cases[] = {{"12ab", 12}, {"x1", 0}, {"", 0}, {"-5", 0}, {" 7", 0}, {"4294967296", 0}, {"4294967297", 1}};
  for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
  EXPECT_EQ(parseDecimal(u"305;x"), 305u);
}

TEST(Charset, FormatTextStopsAt1024Characters) {
  std::string longName(3000, 'n');
  char buffer[4096];
  EXPECT_EQ(formatText(buffer, sizeof(buffer), "<%s>", longName.c_str()), 1024);
  EXPECT_EQ(strlen(buffer), 1024u);
  char small[8];
  EXPECT_EQ(formatText(small, sizeof(small), "%d-%s", 42, "abcdef"), 7);
  EXPECT_STREQ(small, "42-abcd");
}

TEST(UiText, CharactersTheCodePageLacksTravelAsUtf8Runs) {
  // Text built character by character: ANSI where the code page has the
  // character, UTF-8 between SO and SI elsewhere, adjacent runs joined; and
  // back to UTF-16 whole.
  struct Case {
    std::u16string chars;
    size_t room;
    std::string narrow;  // "" when it must not fit
  };
  const Case cases[] = {
      {u"ab", 16, "ab"},
      {u"\u05d0\u05d1 x", 16, "\x0E\xD7\x90\xD7\x91\x0F x"},
      {u"\U0001F600", 16, "\x0E\xF0\x9F\x98\x80\x0F"},
      {u"\u05d0", 3, ""},  // a run needs its SO and SI too
  };
  for (const Case& c : cases) {
    char out[32];
    size_t n = 0;
    bool fits = true;
    for (size_t i = 0; i < c.chars.size() && fits; i++) {
      uint32 u = c.chars[i];
      if (u >= 0xD800 && u < 0xDC00) u = 0x10000 + ((u - 0xD800) << 10) + (c.chars[++i] - 0xDC00);
      fits = appendUiChar(u, out, &n, c.room);
    }
    out[n] = 0;
    if (c.narrow.empty()) {
      EXPECT_FALSE(fits);
      continue;
    }
    EXPECT_EQ(std::string(out), c.narrow);
    wchar wide[32];
    uiTextToWide(out, wide, 32);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), c.chars);
  }
  // A run cut short ends with the text; the result is cut to its room.
  wchar wide[4];
  uiTextToWide("a\x0E\xD7\x90", wide, 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"a\u05d0");
  uiTextToWide("abcdef", wide, 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"abc");
}

}  // namespace
