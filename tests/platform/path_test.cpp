// Names as text: splitting, safe relative paths, usable names; and the
// helpers that create folders and handle attributes and times by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/os.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/path.h"
#include "support/temp_dir.h"

namespace {

TEST(Path, SanitizePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  // sanitizePath turns a name into a relative one. It drops a drive, a server and share, leading
  // separators, and every ".." part together with the part it climbs out of; a ".." with nothing
  // left to climb out of simply goes. Parts that only contain dots, like "a..", are kept.
  const Case cases[] = {
      {"C:\\a\\b.txt", "a\\b.txt"},
      {"\\\\server\\share\\dir\\f", "dir\\f"},
      {"\\\\server\\share", "server\\share"},  // no share separator: only the leading run goes
      {"..\\..\\x", "x"},
      {"a\\..\\..\\b\\c", "b\\c"},
      {"/./d", "d"},
      {"..", ""},
      {"a..\\b", "a..\\b"},
      {".name\\x", ".name\\x"},
      {"a/../b", "b"},
      {"C:..\\..\\x", "x"},
      {"C:\\\\srv\\sh\\C:\\..\\f", "f"},
      {"dir\\sub\\", "dir\\sub\\"},
      {"a\\..\\", ""},
      {"", ""},
      // Parts of only dots and spaces act as ".." once Windows trims them.
      {"a\\.. \\b", "b"},
      {"a\\...\\b", "b"},
      {"a\\. .\\b\\c", "b\\c"},
      {"x\\..", ""},
      {"a.\\b", "a.\\b"},
      {"a\\. \\b", "a\\. \\b"},
      // Dropping a ".."-like part exposes a separator, drive or share, which
      // goes too (and the other way round), until nothing changes.
      {"a\\...\\\\tmp\\x\\PWNED.txt", "tmp\\x\\PWNED.txt"},
      {".. \\\\tmp\\x\\f.txt", "tmp\\x\\f.txt"},
      {"x\\. .\\\\\\tmp\\x\\f.txt", "f.txt"},  // \\tmp\\x\\ reads as server and share
      {"a\\...\\Z:\\x\\f.txt", "x\\f.txt"},
      {"a\\..\\Z:x\\f.txt", "x\\f.txt"},
      {"a\\.. \\\\\\srv\\share\\f.txt", "f.txt"},
      {"a/.../\\/tmp/f", "tmp/f"},
      {"a\\...\\C:\\...\\/etc/f", "etc/f"},
      {"C:. .\\x", "x"},
      {"C:...", ""},
      {"a\\...\\..x\\f", "..x\\f"},
  };
  // Every case is run twice, narrow and wide; both the returned pointer and the buffer must hold
  // the result.
  for (const Case& c : cases) {
    char out[kNameSize];
    const char* p = sanitizePath(c.in, out);
    EXPECT_STREQ(p, c.out) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
    // Widening byte by byte keeps the text here only because every input in the table is ASCII.
    std::u16string wideIn(c.in, c.in + strlen(c.in));
    std::u16string wideOut(c.out, c.out + strlen(c.out));
    wchar wout[kNameSize];
    EXPECT_EQ(std::u16string(sanitizePath(wideIn.c_str(), wout)), wideOut) << c.in;
    EXPECT_EQ(std::u16string(wout), wideOut) << c.in;
  }
  // The copy is cut to fit a name buffer; a cut that leaves a ".." part at
  // the end makes that part go too.
  std::string longPath(3000, 'x');
  char out[kNameSize];
  // A 3000-character name is cut to kNameSize - 1 characters, the most the buffer holds with its
  // terminator.
  sanitizePath(longPath.c_str(), out);
  EXPECT_EQ(strlen(out), size_t(kNameSize - 1));
  // This input is kNameSize characters long. Keeping kNameSize - 1 drops the final 'x' and leaves
  // a "\.." part, which climbs out of the long x part and leaves "" in both forms.
  std::string cutToDots = std::string(kNameSize - 4, 'x') + "\\..x";
  sanitizePath(cutToDots.c_str(), out);
  EXPECT_STREQ(out, "");
  std::u16string wideCut(cutToDots.begin(), cutToDots.end());
  wchar wout[kNameSize];
  sanitizePath(wideCut.c_str(), wout);
  EXPECT_EQ(std::u16string(wout), u"");
}

// Names outside ASCII keep the rules: only the ASCII dots, spaces,
// separators and ':' count, so a fullwidth dot part stays a name.
TEST(Path, SanitizeWidePath) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"\u0430\\...\\\\tmp\\\u0431.txt", u"tmp\\\u0431.txt"},
      {u"\u0430\\. .\\Z:\\x", u"x"},
      {u"\uFF0E\uFF0E\\x", u"\uFF0E\uFF0E\\x"},
  };
  for (const Case& c : cases) {
    wchar out[kNameSize];
    // The wide form runs the same steps as the narrow one, including the repeated dropping of
    // exposed separators and drives.
    EXPECT_EQ(std::u16string(sanitizePath(c.in.c_str(), out)), c.out);
    EXPECT_EQ(std::u16string(out), c.out);
  }
}

TEST(Path, NameParts) {
  // pointToName returns the text after the last '\', '/' or ':'. getExtension looks only at the
  // last part and returns its last dot, or null when that part has none. hasExtension takes the
  // extension without its dot and ignores case.
  EXPECT_STREQ(pointToName("C:name"), "name");
  EXPECT_STREQ(pointToName("dir/sub\\file"), "file");
  EXPECT_STREQ(pointToName(""), "");
  EXPECT_EQ(std::u16string(pointToName(u"a\\b/c")), u"c");
  EXPECT_EQ(getExtension("a.b\\c"), nullptr);
  EXPECT_STREQ(getExtension("archive.part1.vek"), ".vek");
  EXPECT_TRUE(hasExtension("SETUP.EXE", "exe"));
  EXPECT_FALSE(hasExtension("setup", "exe"));
  EXPECT_STREQ(pointToLastChar("abc"), "c");

  char part[kNameSize];
  // copyPathPart keeps the folder with its trailing separator, and gives an empty string for a
  // bare name.
  copyPathPart("dir\\sub\\f.txt", part);
  EXPECT_STREQ(part, "dir\\sub\\");
  copyPathPart("f.txt", part);
  EXPECT_STREQ(part, "");

  struct Case {
    const char* in;
    const char* out;
  };
  // removeNameFromPath keeps the separator when it is the root, after a drive or alone; otherwise
  // it removes the separator with the name. A drive-relative "C:x" keeps "C:".
  const Case removed[] = {{"C:\\x", "C:\\"}, {"C:\\a\\x", "C:\\a"}, {"a\\x", "a"}, {"\\x", "\\"},
                          {"x", ""},         {"C:x", "C:"}};
  for (const Case& c : removed) {
    char path[kNameSize];
    copyText(path, c.in, kNameSize);
    removeNameFromPath(path);
    EXPECT_STREQ(path, c.out) << c.in;
  }
  // getPathRoot gives a drive root with its '\', and a UNC root with a trailing '\' only when the
  // input has one. A server with no share, or a relative name, has no root and gives "".
  const Case roots[] = {{"c:\\x", "c:\\"},
                        {"\\\\srv\\share\\x", "\\\\srv\\share\\"},
                        {"\\\\srv\\share", "\\\\srv\\share"},
                        {"\\\\srv", ""},
                        {"rel\\x", ""}};
  for (const Case& c : roots) {
    char root[kNameSize];
    getPathRoot(c.in, root);
    EXPECT_STREQ(root, c.out) << c.in;
  }
  EXPECT_TRUE(isDriveLetter("z:"));
  EXPECT_FALSE(isDriveLetter("1:"));

  EXPECT_TRUE(isWildcard("a*", nullptr));
  // When a wide name is given, it alone decides, so the '?' in the narrow name is ignored here.
  EXPECT_FALSE(isWildcard("a?", u"a\u00e9"));  // the wide name decides
  EXPECT_TRUE(isWildcard("ab", u"a?"));

  char slashes[] = "a/b/c";
  slashesToBackslashes(slashes);
  EXPECT_STREQ(slashes, "a\\b\\c");
  char small[4] = "zz";
  // The two-argument call writes to the given buffer. The five characters plus terminator do not
  // fit in 4 bytes, so the result is empty rather than cut.
  slashesToBackslashes(slashes, small, sizeof(small));
  EXPECT_STREQ(small, "");
}

// On a double-byte code page a trail byte may equal '\\', '.', '|' or ':';
// it is never taken for one.
TEST(Path, TwoByteCharactersAreStepped) {
  // Bytes 0x81 to 0x9F are marked as lead bytes, so the byte after 0x95 is read as its trail even
  // when it is '\', '.', '|' or ':'.
  bool flags[256] = {};
  for (int c = 0x81; c <= 0x9F; c++) flags[c] = true;
  setLeadByteTable(flags, true);
  // The final '\' here is a trail byte, so the last separator is the one after "dir".
  EXPECT_STREQ(pointToName("dir\\x\x95\\"), "x\x95\\");
  EXPECT_EQ(getExtension("a\x95.b"), nullptr);
  // The last '.' is a trail byte, so the extension starts at the first dot.
  EXPECT_STREQ(getExtension("a.\x95."), ".\x95.");
  EXPECT_STREQ(pointToLastChar("ab\x95\\"), "\x95\\");
  char name[] = "\x95|\x95:?";
  // Only the '?' is replaced; the '|' and ':' are trail bytes of 0x95 and stay.
  makeNameUsable(name, true);
  EXPECT_STREQ(name, "\x95|\x95:_");
  EXPECT_TRUE(isNameUsable("\x95|\x95:"));
  char path[] = "a\\b\x95\\";
  removeNameFromPath(path);
  EXPECT_STREQ(path, "a");
  // Clearing the table makes '|' an ordinary byte again, so the same kind of name is no longer
  // usable.
  setLeadByteTable(nullptr, false);
  EXPECT_FALSE(isNameUsable("\x95|"));
}

TEST(Path, VersionSuffix) {
  // parseVersionSuffix returns the number after the ';', here 12 from the narrow name.
  char name[] = "file.txt;12";
  wchar wide[] = u"file.txt;34";
  EXPECT_EQ(parseVersionSuffix(name, wide, false), 12u);
  char noVersion[] = "file.txt;";
  // The narrow name has no digits after ';', and the returned 34 is the wide name's number. With
  // the third argument true, the ';' suffix is removed from both names.
  EXPECT_EQ(parseVersionSuffix(noVersion, wide, true), 34u);
  EXPECT_STREQ(noVersion, "file.txt");
  EXPECT_EQ(std::u16string(wide), u"file.txt");
  char plain[] = "plain";
  // A name without ';' gives 0 and stays as it is.
  EXPECT_EQ(parseVersionSuffix(plain, nullptr, true), 0u);
  EXPECT_STREQ(plain, "plain");
}

TEST(Path, UsableNames) {
  struct Case {
    const char* name;
    bool usable;
    const char* strict;
    const char* lenient;
  };
  // A ':' is usable only as the second character, as in a drive. Strict mode replaces '?', '<',
  // '*', '|', '"', control characters and a misplaced ':' with '_'; lenient mode replaces only
  // '?', '*' and the ':' in these cases. The empty name is never usable.
  const Case cases[] = {
      {"C:\\x", true, "C:\\x", "C:\\x"},
      {"a:b", true, "a:b", "a:b"},
      {"ab:c", false, "ab_c", "ab_c"},
      {"a?b<c", false, "a_b_c", "a_b<c"},
      {"x*|\"y", false, "x___y", "x_|\"y"},
      {"tab\there", false, "tab_here", "tab\there"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNameUsable(c.name), c.usable) << c.name;
    char strict[64], lenient[64];
    copyText(strict, c.name, 64);
    copyText(lenient, c.name, 64);
    makeNameUsable(strict, true);
    makeNameUsable(lenient, false);
    EXPECT_STREQ(strict, c.strict) << c.name;
    EXPECT_STREQ(lenient, c.lenient) << c.name;
  }
}

class FileSystemTest : public ::testing::Test {
 protected:
  TempDir dir;
  // A name below the folder with '\' between its parts, as the system writes them.
  std::string under(const std::string& relative) { return dir.name() + "\\" + relative; }
};

TEST_F(FileSystemTest, CreatePathMakesEveryFolderAlongTheWay) {
  struct Case {
    std::string path;
    bool skipLast;
    std::vector<std::string> made, notMade;
  };
  // With skipLast set, the last part is taken as a file name and gets no folder; a trailing
  // separator makes every part a folder.
  const Case cases[] = {
      {"a\\b\\c", false, {"a", "a/b", "a/b/c"}, {}},
      {"d\\e\\f", true, {"d", "d/e"}, {"d/e/f"}},
      {"g\\h\\", false, {"g", "g/h"}, {}},
      {"i/j\\k", false, {}, {"i"}},  // '/' is no split point, so i never comes
  };
  for (const Case& c : cases) {
    createPath(under(c.path).c_str(), nullptr, c.skipLast);
    for (const std::string& m : c.made) EXPECT_TRUE(dir.exists(m)) << c.path << " " << m;
    for (const std::string& m : c.notMade) EXPECT_FALSE(dir.exists(m)) << c.path << " " << m;
  }
  std::u16string wide = dir.path().u16string() + u"\\\u00e9\\\u4e2d";
  // An empty narrow name together with a wide one: the wide name is used, and its non-ASCII
  // folders are created.
  createPath("", wide.c_str(), false);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / u"\u00e9" / u"\u4e2d"));
}

TEST_F(FileSystemTest, MakeDirResults) {
  // makeDir reports 0 when it creates the folder, 1 when the folder already exists, and 2 when the
  // parent is missing.
  EXPECT_EQ(makeDir(under("new").c_str(), nullptr, 0), 0);
  EXPECT_EQ(makeDir(under("new").c_str(), nullptr, 0), 1);
  EXPECT_EQ(makeDir(under("missing\\child").c_str(), nullptr, 0), 2);
  EXPECT_TRUE(isFolderAttr(getFileAttributes(under("new").c_str())));
  // The value for a failed attribute read is never taken as a folder.
  EXPECT_FALSE(isFolderAttr(os::kInvalidAttributes));
  EXPECT_FALSE(fileExists(under("missing").c_str()));
}

TEST_F(FileSystemTest, AttributesAndDeletion) {
  dir.writeFile("f", "x");
  std::string f = under("f");
  EXPECT_TRUE(fileExists(f.c_str()));
  EXPECT_FALSE(isFolderAttr(getFileAttributes(f.c_str())));
  // Setting read-only and then clearAttributes must take the attribute off again before the file
  // is opened for writing and deleted.
  ASSERT_TRUE(setFileAttributes(f.c_str(), nullptr, os::kAttrReadOnly));
  EXPECT_TRUE(getFileAttributes(f.c_str()) & os::kAttrReadOnly);
  ASSERT_TRUE(clearAttributes(f.c_str(), nullptr));
  EXPECT_FALSE(getFileAttributes(f.c_str()) & os::kAttrReadOnly);
  File writer;
  ASSERT_TRUE(writer.open(f.c_str(), nullptr, true));
  writer.close();
  EXPECT_TRUE(deleteFile(f.c_str(), nullptr));
  EXPECT_FALSE(fileExists(f.c_str()));
  // Deleting a file that is already gone returns false.
  EXPECT_FALSE(deleteFile(f.c_str(), nullptr));
}

TEST_F(FileSystemTest, SetFileTimesKeepsReadOnly) {
  dir.writeFile("t", "x");
  std::string t = under("t");
  setFileAttributes(t.c_str(), nullptr, os::kAttrReadOnly);
  EntryTime m;
  // DOS time layout: year minus 1980 from bit 25, month from bit 21, day from bit 16, hour from
  // bit 11, minute from bit 5, and seconds halved in the low five bits, so the 10 here means 20
  // seconds.
  m.fromDosTime((2010 - 1980) << 25 | 6 << 21 | 15 << 16 | 13 << 11 | 45 << 5 | 10);
  setFileTimes(t.c_str(), &m, nullptr, nullptr);
  // The read-only attribute is still set after the time change, and the time read back by findOne
  // must match in both forms.
  EXPECT_TRUE(getFileAttributes(t.c_str()) & os::kAttrReadOnly);
  FindData fd;
  ASSERT_TRUE(findOne(t.c_str(), &fd));
  EXPECT_TRUE(isSameTime(fd.mtime, m));
  EXPECT_EQ(fd.dosTime, m.toDosTime());
}

TEST_F(FileSystemTest, FullPathName) {
  char out[kNameSize];
  std::string in = under("a\\.\\b\\..\\c.txt");
  // fullPathName resolves "." and ".." in the middle of the name, so "a\.\b\..\c.txt" becomes
  // "a\c.txt".
  fullPathName(in.c_str(), out);
  std::string expected = under("a\\c.txt");
  // dir.name() may contain '/', and the result uses '\' only, so the expected name is converted
  // the same way.
  for (char& ch : expected) {
    if (ch == '/') ch = '\\';
  }
  EXPECT_STREQ(out, expected.c_str());
}

}  // namespace
