// FindFile and findOne over a real folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/find_file.h"
#include "support/temp_dir.h"

namespace {

// The fixture fills a fresh folder with names that test masks: a mixed-case name, a name with no
// extension, a folder named like a .txt file, and a name outside ASCII written through a UTF-16
// path.
class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeFile("a.txt", "12345");
    dir.writeFile("B.TXT", "");
    dir.writeFile("c.dat", "x");
    dir.writeFile("noext", "x");
    // sub.txt is a folder, so "*.txt" must list folders as well as files, and findOne must report
    // it with isFolder set.
    std::filesystem::create_directory(dir.path() / "sub.txt");
    std::ofstream(dir.path() / u"\u00e9t\u00e9.txt") << "e";
  }
  // Every expected full name is this prefix plus the entry name, so the '\' here must be the
  // separator the search puts in front of the names it returns.
  std::string folder() { return dir.name() + "\\"; }

  // Runs one search over the folder and returns the bare entry names, so the cases compare names
  // rather than full paths.
  std::vector<std::string> names(const std::string& mask) {
    FindFile find;
    find.setMask((folder() + mask).c_str());
    std::vector<std::string> found;
    FindData fd;
    while (find.next(&fd)) found.push_back(fd.name + folder().size());
    // The system lists entries in no fixed order, so the names are sorted bytewise; that is why
    // "B.TXT" comes before "a.txt" in the expected lists.
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir;
};

// The matching itself is the system's (on Windows, its own rules for masks
// such as "*."); these masks mean the same everywhere.
TEST_F(FindFileTest, FindsWhatTheMaskNames) {
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*", {"B.TXT", "a.txt", "c.dat", "noext", "sub.txt", "\xe9t\xe9.txt"}},
      {"*.txt", {"B.TXT", "a.txt", "sub.txt", "\xe9t\xe9.txt"}},
      {"?.*", {"B.TXT", "a.txt", "c.dat"}},
      {"missing*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.mask), c.names) << c.mask;
  // An empty mask finds nothing; a missing folder neither.
  FindFile find;
  FindData fd;
  // A FindFile that has never been given a mask reports nothing.
  EXPECT_FALSE(find.next(&fd));
  find.setMask((folder() + "nowhere\\*").c_str());
  EXPECT_FALSE(find.next(&fd));
}

TEST_F(FindFileTest, ReportsSizeKindAndNames) {
  FindData fd;
  ASSERT_TRUE(findOne((folder() + "a.txt").c_str(), &fd));
  EXPECT_EQ(std::string(fd.name), folder() + "a.txt");
  EXPECT_EQ(fd.size, 5u);
  EXPECT_FALSE(fd.isFolder);
  // fd.name holds the full path that was asked for, not only the entry name.
  EXPECT_EQ(fd.wideName[0], 0);  // printable ASCII: no wide form kept
  EXPECT_NE(fd.mtime.year, 0);
  EXPECT_EQ(fd.dosTime, fd.mtime.toDosTime());

  ASSERT_TRUE(findOne((folder() + "sub.txt").c_str(), &fd));
  EXPECT_TRUE(fd.isFolder);

  std::u16string wide = dir.path().u16string() + u"\\\u00e9t\u00e9.txt";
  // With no narrow name, the wide name is searched; both forms of the result are then filled in.
  ASSERT_TRUE(findOne(nullptr, &fd, wide.c_str()));
  EXPECT_EQ(std::u16string(fd.wideName), wide);
  EXPECT_EQ(std::string(fd.name), folder() + "\xe9t\xe9.txt");

  // findOne finds no entry for a wildcard name, even though a.txt would fit the mask.
  EXPECT_FALSE(findOne((folder() + "a.*").c_str(), &fd));
  EXPECT_FALSE(findOne((folder() + "missing").c_str(), &fd));
}

TEST_F(FindFileTest, SetMaskStartsANewSearch) {
  FindFile find;
  FindData fd;
  find.setMask((folder() + "*.dat").c_str());
  ASSERT_TRUE(find.next(&fd));
  EXPECT_FALSE(find.next(&fd));
  // Setting a mask on a search that has run out starts over, and only the new mask's entries come
  // back.
  find.setMask((folder() + "noext").c_str());
  ASSERT_TRUE(find.next(&fd));
  EXPECT_EQ(std::string(fd.name), folder() + "noext");
  EXPECT_FALSE(find.next(&fd));
}

}  // namespace
