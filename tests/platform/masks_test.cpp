// Masks: the wildcard rules, the five matchName modes, entry selection and
// the string list that holds the masks.
#include <gtest/gtest.h>

#include <string>

#include "os/wildcard.h"
#include "platform/masks.h"
#include "platform/string_list.h"

namespace {

TEST(Masks, WildcardMatch) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  // Case-insensitive matching: "*." takes names with no extension or a bare trailing dot, and a
  // trailing ".*" or "." also fits a name with no dot at all. A '?' needs exactly one character,
  // and an empty mask fits only the empty name.
  const Case cases[] = {
      {"*", "anything", true},
      {"*", "", true},
      {"*.*", "readme", true},
      {"*.*", "readme.txt", true},
      {"*.", "readme", true},
      {"*.", "readme.", true},
      {"*.", "readme.txt", false},
      {"abc.*", "abc", true},
      {"abc.", "abc", true},
      {"*.txt", "a.b.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txtx", false},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*?", "", false},
      {"*?", "x", true},
      {"*.t?t", "a.b.txt", true},
      {"*.txt", "txt", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*x", "x", true},
      {"d*\\*", "docs\\__vek_a", true},
      {"ABC", "abc", true},
      {"caf\xc9", "caf\xe9", true},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.mask, c.name, false), c.match) << c.mask << " / " << c.name;
  }
  // With the third argument true, case counts, but "a?C" still matches "abC" because the '?' takes
  // the differing letter.
  EXPECT_FALSE(wildcardMatch("*.TXT", "a.txt", true));
  EXPECT_FALSE(wildcardMatch("ABC", "abc", true));
  EXPECT_TRUE(wildcardMatch("a?C", "abC", true));
  // The wide matcher folds case beyond ASCII and keeps the rule that "*." rejects names with an
  // extension.
  EXPECT_TRUE(os::wildcardMatchW(u"*.T\u00c9X", u"r\u00e9sum\u00e9.t\u00e9x", false));
  EXPECT_FALSE(os::wildcardMatchW(u"*.", u"a.b", false));
}

TEST(Masks, MatchName) {
  struct Case {
    const char* mask;
    const char* name;
    MatchMode mode;
    bool match;
  };
  // SameFolder takes a mask with no wildcard as a folder, matching the folder itself and its
  // direct entries, but not "docsx". AnyDepth lets a wildcard name match in any subfolder, and
  // AnyDepthIfWild does so only when the mask has a wildcard. ExactFolder does not widen a plain
  // folder mask. NameOnly compares only the last parts and ignores the mask's folder.
  const Case cases[] = {
      {"docs", "docs\\a.txt", SameFolder, true},
      {"docs", "docs", SameFolder, true},
      {"docs", "docsx\\a.txt", SameFolder, false},
      {"docs\\*.txt", "docs\\a.txt", SameFolder, true},
      {"docs\\*.txt", "docs\\sub\\a.txt", SameFolder, false},
      {"docs\\*.txt", "docs\\sub\\a.txt", AnyDepth, true},
      {"docs\\*.txt", "other\\a.txt", AnyDepth, false},
      {"docs\\a.txt", "docs\\sub\\a.txt", AnyDepthIfWild, false},
      {"docs\\a.txt", "docs\\a.txt", AnyDepthIfWild, true},
      {"docs\\*.txt", "docs\\sub\\deep\\a.txt", AnyDepthIfWild, true},
      {"d*\\*", "docs\\__vek_a", AnyDepth, true},
      {"d*\\*", "docs\\__vek_a", AnyDepthIfWild, true},
      {"*", "sub\\__VEK_temp.dat", AnyDepthIfWild, false},
      {"*", "sub\\__vek", AnyDepthIfWild, true},
      {"*", "a\\b\\c.txt", AnyDepthIfWild, true},
      {"docs\\", "docs\\a.txt", SameFolder, true},  // the mask is the name's folder
      {"docs", "docs\\a.txt", ExactFolder, false},
      {"*.txt", "docs\\a.txt", ExactFolder, false},
      {"*.txt", "docs\\a.txt", NameOnly, true},
      {"other\\*.txt", "docs\\a.txt", NameOnly, true},
      {"DOCS\\*.TXT", "docs\\a.txt", SameFolder, true},
  };
  for (const Case& c : cases) {
    // The mode is printed as its number when a case fails.
    EXPECT_EQ(matchName(c.mask, c.name, c.mode), c.match) << c.mask << " / " << c.name << " mode " << c.mode;
  }
  // kMatchCaseSensitive is ORed into the mode; with it, the upper-case mask no longer matches,
  // while the same-case mask still does.
  EXPECT_FALSE(matchName("DOCS\\*.TXT", "docs\\a.txt", SameFolder | kMatchCaseSensitive));
  EXPECT_TRUE(matchName("docs\\*.txt", "docs\\a.txt", SameFolder | kMatchCaseSensitive));
}

// isEntrySelected returns the 1-based index of the first mask that selects the name, or 0 when
// none does. It sets *exact only when that mask has no wildcard, so "Readme.TXT" selects
// "readme.txt" as exact despite the case difference.
TEST(Masks, EntrySelection) {
  StringList masks;
  masks.addString("*.doc");
  masks.addString("Readme.TXT");
  masks.addString("*");
  bool exact = true;
  EXPECT_EQ(isEntrySelected(masks, "a.doc", nullptr, &exact, AnyDepthIfWild), 1);
  EXPECT_FALSE(exact);
  EXPECT_EQ(isEntrySelected(masks, "readme.txt", nullptr, &exact, AnyDepthIfWild), 2);
  EXPECT_TRUE(exact);
  EXPECT_EQ(isEntrySelected(masks, "x\\y.bin", nullptr, nullptr, AnyDepthIfWild), 3);
  // "*" under AnyDepthIfWild rejects this name, as in the MatchName table, so no mask selects it
  // and the result is 0.
  EXPECT_EQ(isEntrySelected(masks, "sub\\__VEK_temp.dat", nullptr, nullptr, AnyDepthIfWild), 0);

  // A narrow name of kNameSize - 1 characters still fits with its terminator and is selected by
  // "*".
  std::string longName(kNameSize - 1, 'n');
  EXPECT_EQ(isEntrySelected(masks, longName.c_str(), nullptr, nullptr, AnyDepthIfWild), 3);
  // A wide name of kNameSize units leaves no room for a terminator, so nothing is selected even
  // though "ok" alone would match "*".
  std::u16string longWide(kNameSize, u'w');
  EXPECT_EQ(isEntrySelected(masks, "ok", longWide.c_str(), nullptr, AnyDepthIfWild), 0);
}

// addString returns the offset where the item starts, and the offset grows by the narrow length
// plus its terminator only: "one" at 0, "two" at 4, "three" at 8, then 8 + 6 = 14 for the entry
// with no narrow string.
TEST(StringList, ReadsStringsWithTheirTwins) {
  StringList list;
  EXPECT_EQ(list.addString("one", u"ONE"), 0);
  EXPECT_EQ(list.addString("two"), 4);
  EXPECT_EQ(list.addString("three", u""), 8);  // an empty twin is no twin
  EXPECT_EQ(list.addString(nullptr, u"FOUR"), 14);
  EXPECT_EQ(list.itemsCount(), 4);

  for (int pass = 0; pass < 2; pass++) {
    const char* s;
    const wchar* w;
    // Items come back in the order they were added. The twin pointer is null where no twin was
    // given, and also for the empty twin of "three".
    ASSERT_TRUE(list.getString(&s, &w));
    EXPECT_STREQ(s, "one");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"ONE");
    ASSERT_TRUE(list.getString(&s, &w));
    EXPECT_STREQ(s, "two");
    EXPECT_EQ(w, nullptr);
    ASSERT_TRUE(list.getString(&s, &w));
    EXPECT_EQ(w, nullptr);
    char narrow[3];
    wchar wide[3];
    // The buffer form copies at most 3 units with the terminator, so "FOUR" is cut to "FO", and
    // the missing narrow string comes back empty.
    ASSERT_TRUE(list.getString(narrow, wide, 3));
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(std::u16string(wide), u"FO");
    // Past the last item, getString returns false and sets the string pointer to null.
    EXPECT_FALSE(list.getString(&s, &w));
    EXPECT_EQ(s, nullptr);
    // rewind restarts the reading without changing the items, so the second pass must see the same
    // four.
    list.rewind();
  }
  // reset removes the items, so itemsCount is 0 and there is nothing left to read.
  list.reset();
  EXPECT_EQ(list.itemsCount(), 0);
  const char* s;
  EXPECT_FALSE(list.getString(&s));
}

}  // namespace
