// Existing files and the overwrite prompt: every answer, through the driver.
#include "extract_fixture.h"

using vekpack::ArchiveBuilder;
using vekpack::bytesOf;
using Tree = std::map<std::string, std::string>;

namespace {

struct OverwriteCase {
  const char* what;
  Tree existing;                  // files present before the run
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
}

const OverwriteCase kOverwriteCases[] = {
    {"NothingExistsNoPrompt", {}, {"d/e/a.txt"}, {}, {}, {{"d", "/"}, {"d/e", "/"}, {"d/e/a.txt", "new:d/e/a.txt"}}, 0, {}},
    {"YesReplaces", {{"a.txt", "old"}}, {"a.txt"}, {'Y'}, {}, {{"a.txt", "new:a.txt"}}, 0, {"a.txt"}},
    {"YesReplacesReadOnly", {{"a.txt", "old"}}, {"a.txt"}, {'Y'}, {}, {{"a.txt", "new:a.txt"}}, 0, {"a.txt"},
     false, true},
    {"NoKeepsSilently", {{"a.txt", "old"}}, {"a.txt"}, {'N'}, {}, {{"a.txt", "old"}}, 1, {"a.txt"}},
    {"NoInSolidArchiveStillDecodes",
     {{"a.txt", "old"}}, {"a.txt", "b.txt"}, {'N'}, {}, {{"a.txt", "old"}, {"b.txt", "new:b.txt"}}, 0, {"a.txt"},
     true},
    {"RenameBareNameKeepsFolder",
     {{"docs/old.txt", "old"}}, {"docs/old.txt"}, {'R'}, {"new.txt"},
     {{"docs", "/"}, {"docs/old.txt", "old"}, {"docs/new.txt", "new:docs/old.txt"}}, 0, {"docs\\old.txt"}},
    {"RenameToExistingAsksAgain",
     {{"a.txt", "old"}, {"b.txt", "other"}}, {"a.txt"}, {'R', 'Y'}, {"b.txt"},
     {{"a.txt", "old"}, {"b.txt", "new:a.txt"}}, 0, {"a.txt", "b.txt"}},
    {"UnknownAnswerAsksAgain", {{"a.txt", "old"}}, {"a.txt"}, {'?', 'Y'}, {}, {{"a.txt", "new:a.txt"}}, 0,
     {"a.txt", "a.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Table, OverwriteCases, ::testing::ValuesIn(kOverwriteCases),
                         [](const auto& info) { return std::string(info.param.what); });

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
