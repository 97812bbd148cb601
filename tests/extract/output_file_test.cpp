// Existing files and the overwrite prompt: every answer, through the driver.
#include "extract_fixture.h"

using vekpack::ArchiveBuilder;
using vekpack::bytesOf;
using Tree = std::map<std::string, std::string>;

namespace {

struct OverwriteCase {
  const char* what;
  Tree existing;                     // files present before the run
  std::vector<std::string> entries;  // stored files, content "new:<name>"
  std::deque<char> answers;
  std::deque<std::string> renames;
  Tree expected;
  int exitCode;
  std::vector<std::string> prompts;  // names the prompt was shown with
  bool solid = false;
  bool readOnly = false;  // existing files are read-only
};

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.what; }

class OverwriteCases : public ExtractTest, public ::testing::WithParamInterface<OverwriteCase> {};

}  // namespace

TEST_P(OverwriteCases, Outcome) {
  const OverwriteCase& c = GetParam();
  for (auto& [path, content] : c.existing) {
    fs::create_directories((out / path).parent_path());
    writeFile(out / path, content);
    if (c.readOnly) fs::permissions(out / path, fs::perms::owner_write, fs::perm_options::remove);
  }
  ArchiveBuilder b;
  b.solid = c.solid;
  for (const std::string& name : c.entries) {
    std::string stored = name;
    for (char& ch : stored) {
      if (ch == '/') ch = '\\';
    }
    b.addFile(stored, bytesOf("new:" + name));
  }
  b.addEnd();
  hooks.overwriteAnswers = c.answers;
  hooks.renameNames = c.renames;

  EXPECT_EQ(c.exitCode, extract(b));
  EXPECT_EQ(c.expected, tree(out));
  std::vector<std::string> prompts;
  for (auto& p : hooks.overwritePrompts) prompts.push_back(p.name);
  EXPECT_EQ(c.prompts, prompts);
  EXPECT_TRUE(hooks.errors.empty());
  // Written files take the entry's attributes (none here), also where a
  // read-only file was replaced: writable again.
  for (auto& [path, content] : c.expected) {
    if (content.rfind("new:", 0) == 0) {
      EXPECT_NE(fs::status(out / path).permissions() & fs::perms::owner_write, fs::perms::none) << path;
    }
  }
}

const OverwriteCase kOverwriteCases[] = {
    {"NothingExistsNoPrompt",
     {},
     {"d/e/a.txt"},
     {},
     {},
     {{"d", "/"}, {"d/e", "/"}, {"d/e/a.txt", "new:d/e/a.txt"}},
     0,
     {}},
    {"YesReplaces", {{"a.txt", "old"}}, {"a.txt"}, {'Y'}, {}, {{"a.txt", "new:a.txt"}}, 0, {"a.txt"}},
    {"YesReplacesReadOnly",
     {{"a.txt", "old"}},
     {"a.txt"},
     {'Y'},
     {},
     {{"a.txt", "new:a.txt"}},
     0,
     {"a.txt"},
     false,
     true},
    {"NoKeepsSilently", {{"a.txt", "old"}}, {"a.txt"}, {'N'}, {}, {{"a.txt", "old"}}, 1, {"a.txt"}},
    {"NoInSolidArchiveStillDecodes",
     {{"a.txt", "old"}},
     {"a.txt", "b.txt"},
     {'N'},
     {},
     {{"a.txt", "old"}, {"b.txt", "new:b.txt"}},
     0,
     {"a.txt"},
     true},
    {"RenameBareNameKeepsFolder",
     {{"docs/old.txt", "old"}},
     {"docs/old.txt"},
     {'R'},
     {"new.txt"},
     {{"docs", "/"}, {"docs/old.txt", "old"}, {"docs/new.txt", "new:docs/old.txt"}},
     0,
     {"docs\\old.txt"}},
    {"RenameToExistingAsksAgain",
     {{"a.txt", "old"}, {"b.txt", "other"}},
     {"a.txt"},
     {'R', 'Y'},
     {"b.txt"},
     {{"a.txt", "old"}, {"b.txt", "new:a.txt"}},
     0,
     {"a.txt", "b.txt"}},
    {"UnknownAnswerAsksAgain",
     {{"a.txt", "old"}},
     {"a.txt"},
     {'?', 'Y'},
     {},
     {{"a.txt", "new:a.txt"}},
     0,
     {"a.txt", "a.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Table, OverwriteCases, ::testing::ValuesIn(kOverwriteCases),
                         [](const auto& test) { return std::string(test.param.what); });

TEST_F(ExtractTest, FolderOverFileReplacesFileAfterYes) {
  writeFile(out / "docs", "a file");
  ArchiveBuilder b;
  b.addFolder("docs");
  b.addFile("docs\\a.txt", bytesOf("a"));
  b.addEnd();
  hooks.overwriteAnswers = {'Y'};
  EXPECT_EQ(0, extract(b));
  EXPECT_EQ(tree(out), (Tree{{"docs", "/"}, {"docs/a.txt", "a"}}));
  ASSERT_EQ(hooks.overwritePrompts.size(), 1u);
}

// Cancel in the prompt, and a prompt that cannot be shown at all, end the
// run as a user break; what was already extracted stays.
class StopAnswers : public ExtractTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopAnswers, EndTheRun) {
  writeFile(out / "b.txt", "old");
  ArchiveBuilder b;
  b.addFile("a.txt", bytesOf("a"));
  b.addFile("b.txt", bytesOf("b"));
  b.addFile("c.txt", bytesOf("c"));
  b.addEnd();
  std::string archive = writeArchive(b.toBytes());
  bool answerCancel = GetParam();
  EXPECT_EXIT(
      {
        if (answerCancel) hooks.overwriteAnswers = {'C'};
        extract(archive);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(tree(out), (Tree{{"a.txt", "a"}, {"b.txt", "old"}}));
}

INSTANTIATE_TEST_SUITE_P(CancelOrNoAnswer, StopAnswers, ::testing::Bool());

// Links planted where an entry goes. Each case puts the link "a.txt" in the
// output folder, pointing into a folder beside it ("outside", which holds
// kept.txt), and runs the archive with the one entry a.txt. Whatever the
// answer, nothing outside the output folder is created or changed: a link
// counts as an existing entry, and replacing it replaces the link itself.
namespace {

struct LinkCase {
  const char* what;
  const char* target;  // below the scratch folder; "outside/new.txt" does not exist
  std::deque<char> answers;
  std::deque<std::string> renames;
  Tree expected;  // the output folder; "->" stands for the planted link
  int exitCode;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class LinkCases : public ExtractTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  // Like tree(), but links are listed as links, never followed.
  static Tree linkTree(const fs::path& root) {
    Tree result;
    for (auto& e : fs::recursive_directory_iterator(root)) {
      std::string rel = e.path().lexically_relative(root).generic_string();
      if (e.is_symlink()) result[rel] = "-> " + fs::read_symlink(e.path()).generic_string();
      else result[rel] = e.is_directory() ? "/" : readFile(e.path());
    }
    return result;
  }
};

}  // namespace

TEST_P(LinkCases, NeverWrittenThrough) {
  const LinkCase& c = GetParam();
  fs::create_directories(scratch / "outside");
  writeFile(scratch / "outside" / "kept.txt", "kept");
  std::error_code ec;
  fs::path target = fs::path("..") / fs::path(c.target).make_preferred();
  if (fs::is_directory(scratch / c.target)) fs::create_directory_symlink(target, out / "a.txt", ec);
  else fs::create_symlink(target, out / "a.txt", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

  ArchiveBuilder b;
  b.addFile("a.txt", bytesOf("new:a.txt"));
  b.addEnd();
  hooks.overwriteAnswers = c.answers;
  hooks.renameNames = c.renames;
  EXPECT_EQ(c.exitCode, extract(b));

  Tree expected = c.expected;
  for (auto& [name, content] : expected) {
    if (content == "->") content = "-> " + (fs::path("..") / c.target).generic_string();
  }
  EXPECT_EQ(expected, linkTree(out));
  EXPECT_EQ((Tree{{"kept.txt", "kept"}}), linkTree(scratch / "outside"));
  EXPECT_EQ(hooks.overwritePrompts.size(), c.answers.size());
}

const LinkCase kLinkCases[] = {
    // Overwrite=2 (skip existing) answers No: a dangling link is skipped, not followed.
    {"DanglingSkipped", "outside/new.txt", {'N'}, {}, {{"a.txt", "->"}}, 1},
    {"DanglingReplaced", "outside/new.txt", {'Y'}, {}, {{"a.txt", "new:a.txt"}}, 0},
    {"FileOutsideSkipped", "outside/kept.txt", {'N'}, {}, {{"a.txt", "->"}}, 1},
    {"FileOutsideReplaced", "outside/kept.txt", {'Y'}, {}, {{"a.txt", "new:a.txt"}}, 0},
    {"FileOutsideRenamed", "outside/kept.txt", {'R'}, {"b.txt"}, {{"a.txt", "->"}, {"b.txt", "new:a.txt"}}, 0},
    {"FolderOutsideReplaced", "outside", {'Y'}, {}, {{"a.txt", "new:a.txt"}}, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkCases, ::testing::ValuesIn(kLinkCases),
                         [](const auto& test) { return std::string(test.param.what); });

// A link to a folder that the user made among the parent folders stays a
// way into that folder, as with other archivers; only the leaf is guarded.
TEST_F(ExtractTest, UserFolderLinkIsFollowed) {
  fs::create_directories(scratch / "elsewhere");
  std::error_code ec;
  fs::create_directory_symlink(fs::path("..") / "elsewhere", out / "d", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  ArchiveBuilder b;
  b.addFile("d\\a.txt", bytesOf("a"));
  b.addEnd();
  EXPECT_EQ(0, extract(b));
  EXPECT_EQ(readFile(scratch / "elsewhere" / "a.txt"), "a");
  EXPECT_TRUE(hooks.overwritePrompts.empty());
}
