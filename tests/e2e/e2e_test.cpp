// End to end: trees packed with the vekpack tool and attached to the module,
// fault fixtures built with the vekpack builder in front of the module, each
// installer run with /s in an empty folder, and the result compared: tree,
// contents, times, read-only attributes and the exit code.
//
// The module finds its archive only within its first 512 KiB, so the module
// under test must be small: the build's own module, or the one named by the
// environment variable VEK_E2E_MODULE (a stripped build without sanitizers).
#include <gtest/gtest.h>

#include "e2e_util.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/block_headers.h"
#include "vekpack/builder.h"

namespace fs = std::filesystem;
using vekpack::ArchiveBuilder;
using vekpack::Bytes;
using vekpack::bytesOf;
using vekpack::Entry;
using Tree = std::map<std::string, std::string>;

namespace {

using namespace e2e;

std::time_t modificationTime(const fs::path& p) {
  auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(p));
  return std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
}

bool isReadOnly(const fs::path& p) { return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none; }

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* env = std::getenv("VEK_E2E_MODULE");
    module = env != nullptr && *env != 0 ? env : VEK_MODULE_PATH;
    if (fs::file_size(module) >= kMarkerSearchLimit) {
      GTEST_SKIP() << module << " is " << fs::file_size(module)
                   << " bytes: too large to carry its archive within 512 KiB; set VEK_E2E_MODULE to a stripped "
                      "build without sanitizers";
    }
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir = fs::temp_directory_path() / ("vek_e2e_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
  }

  void TearDown() override {
    if (dir.empty()) return;
    fs::current_path(dir.parent_path());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir, ec);
  }

  // vekpack run in the test folder; its exit code.
  int pack(const std::string& args) { return run(dir, std::string("\"") + VEK_VEKPACK_PATH + "\" -q " + args); }

  // An installer from builder output: the module, then the archive.
  fs::path installerFrom(const ArchiveBuilder& b) { return installerFrom(b.toBytes()); }
  fs::path installerFrom(const Bytes& archive) {
    fs::path p = dir / "setup.exe";
    std::string moduleBytes = readFile(module);
    std::ofstream f(p, std::ios::binary);
    f << moduleBytes;
    f.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    f.close();
    fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add);
    return p;
  }

  // Runs the installer silently in dir/run; returns its exit code.
  int install(const fs::path& installer) {
    fs::permissions(installer, fs::perms::owner_exec, fs::perm_options::add);
    return run(dir / "run", "\"" + installer.string() + "\" /s >\"" + (dir / "log.txt").string() + "\" 2>&1");
  }

  std::string module;
  fs::path dir;
};

// A small tree with the kinds of things an installer carries.
void makePayload(const fs::path& root) {
  writeFile(root / "readme.txt", "read me\r\n");
  writeFile(root / "empty.dat", "");
  std::string binary;
  for (int i = 0; i < 300000; i++) binary += char((i * 131) ^ (i >> 7));
  writeFile(root / "bin" / "tool.bin", binary);
  std::string text;
  for (int i = 0; i < 5000; i++) text += "configuration line " + std::to_string(i % 97) + "\n";
  writeFile(root / "bin" / "sub" / "config.txt", text);
  fs::create_directories(root / "empty-folder");
  writeFile(root / "locked.txt", "read only");
  fs::permissions(root / "locked.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::tm t{};
  t.tm_year = 2020 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 15;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;
  t.tm_isdst = -1;
  auto when = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&t)));
  fs::last_write_time(root / "readme.txt", when);
  fs::last_write_time(root / "bin" / "tool.bin", when - std::chrono::hours(24 * 400));
}

}  // namespace

// Stored and compressed, plain and solid, in one file or in volumes: the
// installed tree equals the packed one, with its times and read-only
// attributes.
class PackedTrees : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(PackedTrees, InstallAsPacked) {
  makePayload(dir / "payload");
  const std::string options = GetParam();
  ASSERT_EQ(0, pack(options + " --sfx \"" + module + "\" setup.exe payload"));
  // Multi-volume sets: the module is the first volume, the others lie next to it.
  const bool partNames = options.find("--part-names") != std::string::npos;
  if (options.find("-v ") != std::string::npos) {
    EXPECT_TRUE(fs::exists(dir / (partNames ? "setup.part2.vek" : "setup.v00")));
  }
  EXPECT_EQ(0, install(dir / (partNames ? "setup.part1.exe" : "setup.exe"))) << readFile(dir / "log.txt");
  fs::path installed = dir / "run" / "payload";
  EXPECT_EQ(tree(installed), tree(dir / "payload"));
  for (const char* file : {"readme.txt", "bin/tool.bin", "locked.txt", "bin/sub/config.txt"}) {
    EXPECT_EQ(modificationTime(installed / file), modificationTime(dir / "payload" / file)) << file;
  }
  EXPECT_TRUE(isReadOnly(installed / "locked.txt"));
  EXPECT_FALSE(isReadOnly(installed / "readme.txt"));
}

INSTANTIATE_TEST_SUITE_P(Methods, PackedTrees,
                         ::testing::Values("-m0", "-m3", "-m3 -s", "-m0 -v 64k", "-m3 -s -v 8k --part-names"),
                         [](const auto& test) {
                           std::string n = test.param;
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

// Fixtures the tool would never write, attached to the module by hand.
struct FaultCase {
  const char* what;
  std::function<void(ArchiveBuilder&)> build;
  Tree expected;
  int exitCode;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class Faults : public EndToEnd, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, ExitCodeAndTree) {
  ArchiveBuilder b;
  GetParam().build(b);
  b.addEnd();
  EXPECT_EQ(GetParam().exitCode, install(installerFrom(b))) << readFile(dir / "log.txt");
  EXPECT_EQ(GetParam().expected, tree(dir / "run"));
}

Entry entry(const std::string& name, const std::string& data) {
  Entry e;
  e.name = name;
  e.data = bytesOf(data);
  return e;
}

const FaultCase kFaults[] = {
    {"FolderPlusFile",
     [](ArchiveBuilder& b) {
       b.addFolder("docs");
       b.addFile("docs\\a.txt", bytesOf("a"));
     },
     {{"docs", "/"}, {"docs/a.txt", "a"}},
     0},
    {"CrcFailureLeavesNoFile",
     [](ArchiveBuilder& b) {
       Entry e = entry("bad.txt", "data");
       e.fileCrc = 7;
       b.addFile(e);
     },
     {},
     3},
    {"UnknownMethodThenGoodEntry",
     [](ArchiveBuilder& b) {
       Entry e = entry("old.bin", "xxxx");
       e.method = 0x33;
       e.unpackVersion = 20;
       b.addFile(e);
       b.addFile("good.txt", bytesOf("g"));
     },
     {{"good.txt", "g"}},
     1},
    {"OldVersionAndVolumeLabelAndReservedNames",
     [](ArchiveBuilder& b) {
       Entry old = entry("a.txt", "old");
       old.flags = FileOldVersion;
       b.addFile(old);
       Entry label = entry("DISK1", "");
       label.attributes = 0x08;
       label.hostOs = 0;
       b.addFile(label);
       b.addFile("__vek_setup.dat", bytesOf("s"));
       b.addFile("a.txt", bytesOf("new"));
     },
     {{"a.txt", "new"}},
     0},
    {"EverythingSkipped", [](ArchiveBuilder& b) { b.addFile("sub\\__VEK_x", bytesOf("s")); }, {}, 1},
    {"SecurityDataAfterFailedEntryIgnored",
     [](ArchiveBuilder& b) {
       Entry e = entry("old.bin", "xxxx");
       e.method = 0x33;
       e.unpackVersion = 20;
       b.addFile(e);
       Entry acl = entry("ACL", "broken");
       acl.attributes = 0;
       acl.fileCrc = 1;
       b.addSubBlock(acl);
       b.addFile("good.txt", bytesOf("g"));
     },
     {{"good.txt", "g"}},
     1},
};

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto& test) { return std::string(test.param.what); });

// An installer whose archive cannot be opened is refused at the start: the
// reason on the output, the warning that nothing was extracted, nothing
// written, with or without the silent switch (and with no terminal nothing
// waits for Close).
TEST_F(EndToEnd, UnusableArchiveIsRefusedAtTheStart) {
  ArchiveBuilder b;
  b.addComment("Path=inst\r\n");
  b.addFile("a.txt", bytesOf("a"));
  b.addEnd();
  Bytes damaged = b.toBytes();
  damaged[7 + 2] = 0x7F;  // the main header's type
  struct Case {
    const char* what;
    Bytes archive;
    const char* says;
  };
  const Case cases[] = {
      {"no archive", bytesOf("no archive here"), "The archive is either in unknown format or damaged"},
      {"damaged main header", damaged, "The archive header is corrupt"},
  };
  for (const Case& c : cases) {
    for (const char* arguments : {" /s", ""}) {
      SCOPED_TRACE(std::string(c.what) + arguments);
      fs::path installer = installerFrom(c.archive);
      int code = run(dir / "run", "\"" + installer.string() + "\"" + arguments + " <\"" + installer.string() +
                                      "\" >\"" + (dir / "log.txt").string() + "\" 2>&1");
      std::string log = readFile(dir / "log.txt");
      EXPECT_EQ(code, 1) << log;
      EXPECT_NE(log.find(c.says), std::string::npos) << log;
      EXPECT_TRUE(fs::is_empty(dir / "run")) << log;
    }
  }
}

// The script's Overwrite command answers the prompt in a silent run; without
// it a silent run replaces the file (it never asks and never stops).
struct OverwriteRun {
  const char* what;
  const char* script;  // archive comment
  std::string expected;
  int exitCode;
};

void PrintTo(const OverwriteRun& c, std::ostream* os) { *os << c.what; }

class OverwriteRuns : public EndToEnd, public ::testing::WithParamInterface<OverwriteRun> {};

TEST_P(OverwriteRuns, ExistingFile) {
  writeFile(dir / "payload" / "a.txt", "new");
  writeFile(dir / "script.txt", GetParam().script);
  std::string comment = *GetParam().script != 0 ? "-c script.txt " : "";
  ASSERT_EQ(0, pack("-m0 " + comment + "--sfx \"" + module + "\" setup.exe payload"));
  writeFile(dir / "run" / "payload" / "a.txt", "old");
  EXPECT_EQ(GetParam().exitCode, install(dir / "setup.exe")) << readFile(dir / "log.txt");
  EXPECT_EQ(readFile(dir / "run" / "payload" / "a.txt"), GetParam().expected);
}

const OverwriteRun kOverwriteRuns[] = {
    {"OverwriteAll", "Overwrite=1\r\n", "new", 0},
    {"SkipExisting", "Overwrite=2\r\n", "old", 0},
    {"SilentReplaces", "", "new", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, OverwriteRuns, ::testing::ValuesIn(kOverwriteRuns),
                         [](const auto& test) { return std::string(test.param.what); });

// The installer's switches, run as a user would: output, exit code and the
// tree left behind. The payload is packed once per case; "pre" is written
// into the run folder first (an earlier install). Switches spelled only one
// system's way run only there: on Linux a word starting with '/' is a path
// (but for /s and /?), on Windows the long Linux options mean the same.
enum class Spelling { Both, Linux, Windows };

struct SwitchRun {
  const char* what;
  const char* script;  // archive comment ("" for none)
  const char* args;    // after the program name
  bool pre;            // run/payload/a.txt holds "old" before the run
  int exitCode;
  const char* inOutput;  // must appear in the output ("" for no check)
  const char* tree;      // "new", "old", "none": run/payload/a.txt afterwards
  const char* where;     // folder below run/ that receives payload ("" for run/ itself)
  Spelling spelling;
};

void PrintTo(const SwitchRun& c, std::ostream* os) { *os << c.what; }

class SwitchRuns : public EndToEnd, public ::testing::WithParamInterface<SwitchRun> {};

TEST_P(SwitchRuns, OutputExitCodeAndTree) {
  const SwitchRun& c = GetParam();
#ifdef _WIN32
  if (c.spelling == Spelling::Linux) GTEST_SKIP() << "Linux spelling";
#else
  if (c.spelling == Spelling::Windows) GTEST_SKIP() << "Windows spelling";
#endif
  writeFile(dir / "payload" / "a.txt", "new");
  writeFile(dir / "script.txt", c.script);
  std::string comment = *c.script != 0 ? "-c script.txt " : "";
  ASSERT_EQ(0, pack("-m3 " + comment + "--sfx \"" + module + "\" setup.exe payload"));
  if (c.pre) writeFile(dir / "run" / "payload" / "a.txt", "old");
  // No terminal and no input: what a CI job or a service sees.
  int code = run(dir / "run", "\"" + (dir / "setup.exe").string() + "\" " + c.args + " <\"" +
                                  (dir / "script.txt").string() + "\" >\"" + (dir / "log.txt").string() + "\" 2>&1");
  std::string log = readFile(dir / "log.txt");
  EXPECT_EQ(c.exitCode, code) << log;
  EXPECT_NE(log.find(c.inOutput), std::string::npos) << log;
  fs::path file = dir / "run" / c.where / "payload" / "a.txt";
  std::string wanted = c.tree;
  if (wanted == "none") {
    EXPECT_FALSE(fs::exists(file)) << log;
    if (!c.pre) {
      for (auto& e : fs::recursive_directory_iterator(dir / "run")) EXPECT_TRUE(e.is_directory()) << e.path();
    }
  } else {
    EXPECT_EQ(readFile(file), wanted) << log;
  }
}

const SwitchRun kSwitchRuns[] = {
    // Silent runs never stall: without Overwrite= a second run replaces and says so.
    {"SilentReplacesAndLogs", "", "/s", true, 0, "Replacing payload", "new", "", Spelling::Both},
    {"SilentKeepsScriptSkip", "Overwrite=2\r\n", "/s", true, 0, "installed into", "old", "", Spelling::Both},
    {"SkipSwitchOverridesScript", "Overwrite=1\r\n", "/s -o-", true, 0, "", "old", "", Spelling::Both},
    {"AllSwitchOverridesScript", "Overwrite=2\r\n", "/s -o+", true, 0, "", "new", "", Spelling::Both},
    {"LongAllSwitchOverridesScript", "Overwrite=2\r\n", "/s --overwrite=all", true, 0, "", "new", "", Spelling::Both},
    // Destination switches win over Path=; relative ones start at the current folder.
    {"DashD", "Path=elsewhere\r\n", "/s -dinto", false, 0, "", "new", "into", Spelling::Both},
    {"SlashDTakesTheRestOfTheLine", "Path=elsewhere\r\n", "/s /D=in to", false, 0, "", "new", "in to",
     Spelling::Windows},
    {"Target", "Path=elsewhere\r\n", "-s --target into/deeper", false, 0, "", "new", "into/deeper", Spelling::Linux},
    {"WindowsPathNotALinuxDefault", "Path=C:\\Acme\\Notes\r\n", "-s", false, 0, "", "new", "", Spelling::Linux},
    // One closing summary line, quiet prints nothing else.
    {"QuietPrintsOnlySummary", "", "-s -q", false, 0, " files, 3 bytes installed into", "new", "", Spelling::Both},
    // Test and list write nothing.
    {"TestWritesNothing", "", "-t", false, 0, "Testing payload", "none", "", Spelling::Both},
    {"SlashTWritesNothing", "", "/t", false, 0, "Testing payload", "none", "", Spelling::Windows},
    {"ListShowsEntriesAndScript", "Title=Acme notes\r\n", "--list", false, 0, "Title=Acme notes", "none", "",
     Spelling::Both},
    {"ShortListShowsEntries", "", "-l", false, 0, "a.txt", "none", "", Spelling::Both},
    // Help and version on standard output without a terminal; mistakes are exit 2 with the usage.
    {"Help", "", "--help", false, 0, "--password-file", "none", "", Spelling::Both},
    {"SlashQuestionIsHelp", "", "/?", false, 0, "--password-file", "none", "", Spelling::Both},
    {"Version", "", "--version", false, 0, "Morvane SFX", "none", "", Spelling::Both},
    {"UnknownSwitch", "", "/s --frobnicate", false, 2, "Unknown switch: --frobnicate", "none", "", Spelling::Both},
    {"MissingValue", "", "/s --target", false, 2, "Usage:", "none", "", Spelling::Both},
    // Text for a Setup program is passed on, not refused.
    {"ForeignTextWithSetup", "Setup=true\r\n", "/s --for-setup", false, 0, "", "new", "", Spelling::Linux},
    // Without a person an interactive run ends as cancelled, and says so.
    {"NoPersonIsCancelled", "", "", false, 255, "Cancelled", "none", "", Spelling::Both},
};

INSTANTIATE_TEST_SUITE_P(Table, SwitchRuns, ::testing::ValuesIn(kSwitchRuns),
                         [](const auto& test) { return std::string(test.param.what); });

namespace {

bool hasPseudoTerminal(const fs::path& dir) { return run(dir, "script -qec true /dev/null >/dev/null 2>&1") == 0; }

constexpr const char* kNoPseudoTerminal =
    "no pseudo-terminal: util-linux `script` is not available here (always so on Windows)";

// At a terminal the bar follows the unpacked bytes, over a whole volume set
// too (it only rises), and is left full above the closing summary.
TEST_F(EndToEnd, TerminalBarEndsFullAboveTheSummary) {
  if (!hasPseudoTerminal(dir)) GTEST_SKIP() << kNoPseudoTerminal;
  for (int i = 0; i < 30; i++) writeFile(dir / "payload" / ("small" + std::to_string(i) + ".txt"), "s");
  std::string large;
  for (int i = 0; i < 300000; i++) large += char((i * 131) ^ (i >> 7));
  writeFile(dir / "payload" / "large.bin", large);
  for (const char* options : {"-m3", "-m0 -v 64k"}) {
    SCOPED_TRACE(options);
    for (auto& e : fs::directory_iterator(dir / "run")) fs::remove_all(e.path());
    ASSERT_EQ(0, pack(std::string(options) + " --sfx \"" + module + "\" setup.exe payload"));
    std::string command = "script -qec \"'" + (dir / "setup.exe").string() + "' -s\" /dev/null </dev/null >\"" +
                          (dir / "log.txt").string() + "\" 2>&1";
    EXPECT_EQ(0, run(dir / "run", command));
    std::string log = readFile(dir / "log.txt");
    size_t full = log.rfind("] 100%");
    size_t summary = log.find("installed into");
    ASSERT_NE(full, std::string::npos) << log;
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_LT(full, summary) << log;
    // Only spacing lies between them: the full bar was not wiped.
    std::string between = log.substr(full + 6, log.rfind('\n', summary) + 1 - (full + 6));
    EXPECT_EQ(between.find_first_not_of("\r\n"), std::string::npos) << log;
    std::vector<int> percents;
    for (size_t at = log.find("] "); at != std::string::npos; at = log.find("] ", at + 2)) {
      size_t sign = log.find('%', at);
      if (sign != std::string::npos && sign - at <= 5) percents.push_back(std::stoi(log.substr(at + 2, sign - at - 2)));
    }
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << log;
  }
}

// At a terminal a destination that cannot be made is asked for again.
TEST_F(EndToEnd, TerminalAsksAgainForADestinationThatCannotBeMade) {
  if (!hasPseudoTerminal(dir)) GTEST_SKIP() << kNoPseudoTerminal;
  writeFile(dir / "payload" / "a.txt", "new");
  ASSERT_EQ(0, pack("-m3 --sfx \"" + module + "\" setup.exe payload"));
  writeFile(dir / "run" / "blocker", "a file where a folder is wanted");
  // Destination, Install; the question again; another destination, Install.
  writeFile(dir / "typed.txt", "blocker/sub\n\ngood\n\n");
  std::string command = "script -qec \"'" + (dir / "setup.exe").string() + "'\" /dev/null <\"" +
                        (dir / "typed.txt").string() + "\" >\"" + (dir / "log.txt").string() + "\" 2>&1";
  EXPECT_EQ(0, run(dir / "run", command));
  std::string log = readFile(dir / "log.txt");
  EXPECT_NE(log.find("Cannot create the destination folder blocker/sub. Please choose another one"), std::string::npos)
      << log;
  EXPECT_EQ(readFile(dir / "run" / "good" / "payload" / "a.txt"), "new") << log;
}

}  // namespace
