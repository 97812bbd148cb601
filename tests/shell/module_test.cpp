// The module itself: installers made of the built module and an archive
// with a script, started as programs without a terminal, as a user's
// unattended install would start them.
//
// The module finds its archive only within its first 512 KiB, so the module
// under test must be small: the build's own, or the one named by the
// environment variable VEK_E2E_MODULE (a stripped build without sanitizers).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "os/os.h"
#include "shell/translation.h"
#include "shell_fixture.h"
#include "vekpack/builder.h"

namespace {

using vekpack::ArchiveBuilder;
using vekpack::bytesOf;

constexpr uintmax_t kMarkerSearchLimit = 512 * 1024;

int exitStatus(int status) {
#ifdef WEXITSTATUS
  return WEXITSTATUS(status);
#else
  return status;
#endif
}

class Module : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    char named[kNameSize];
    module =
        os::getEnvironmentVariable("VEK_E2E_MODULE", named, sizeof(named)) && named[0] != 0 ? named : VEK_MODULE_PATH;
    if (fs::file_size(module) >= kMarkerSearchLimit)
      GTEST_SKIP() << module << " is " << fs::file_size(module)
                   << " bytes: too large to carry its archive within 512 KiB; set VEK_E2E_MODULE to a stripped "
                      "build without sanitizers";
  }

  // The module, `between` (a translation block), then an archive with
  // `script` and the files.
  fs::path installer(const std::string& script, const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& between = "") {
    ArchiveBuilder b;
    std::string prefix = readFile(module) + between;
    b.main.prefix.assign(prefix.begin(), prefix.end());
    if (!script.empty()) b.addComment(script);
    for (const auto& [name, data] : files) b.addFile(name, bytesOf(data));
    b.addEnd();
    fs::path p = root / "setup.exe";
    writeFile(p, std::string(b.toBytes().begin(), b.toBytes().end()));
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    return p;
  }

  // Runs a program in `work` with its input from an empty file and its
  // output in out.txt and err.txt; returns its exit code.
  int start(const fs::path& program, const std::string& arguments) {
    writeFile(root / "in.txt", "");
    std::string cmd = "\"" + program.string() + "\"" + arguments + " <\"" + (root / "in.txt").string() + "\" >\"" +
                      (root / "out.txt").string() + "\" 2>\"" + (root / "err.txt").string() + "\"";
    // cmd.exe takes the outermost quotes off a command line that has more.
    if (windows) cmd = "\"" + cmd + "\"";
    return exitStatus(std::system(cmd.c_str()));
  }

  std::string out() { return readFile(root / "out.txt"); }
  std::string err() { return readFile(root / "err.txt"); }

  std::string module;
};

TEST_F(Module, SilentInstallWithScript) {
  std::string setup = recorder("setup", (work / "Demo" / "readme.txt").string());
  fs::path program =
      installer("Path=.\\Demo\r\nText=<b>Demo</b>\r\nOverwrite\r\nSetup=" + (work / setup).string() + " --done\r\n",
                {{"readme.txt", "read me"}, {"bin\\tool.dat", "tool"}});
  writeFile(work / "Demo" / "readme.txt", "older");
  EXPECT_EQ(start(program, " /s"), 0) << err();
  EXPECT_EQ(readFile(work / "Demo" / "readme.txt"), "read me");
  EXPECT_EQ(readFile(work / "Demo" / "bin" / "tool.dat"), "tool");
  EXPECT_NE(out().find(os::isWindows() ? "Extracting bin\\tool.dat" : "Extracting bin/tool.dat"), std::string::npos)
      << out();
  std::vector<std::string> lines = calls(1);
  ASSERT_EQ(lines.size(), 1u);
  // cmd.exe leaves the spaces before its redirections on the command line,
  // and the module passes its arguments on as they are.
  std::string line = std::regex_replace(lines[0], std::regex(" +\\|"), "|");
  EXPECT_EQ(line, setup + " --done /s|" + program.string() + "|present");
}

TEST_F(Module, NoTerminalMeansCancel) {
  // Without the silent switch the installer would wait for Install; with
  // nobody to ask, that is a Cancel: nothing is extracted.
  fs::path program = installer("Path=.\\Demo\r\n", {{"readme.txt", "read me"}});
  EXPECT_EQ(start(program, ""), 255) << err();
  EXPECT_FALSE(fs::exists(work / "Demo"));
}

TEST_F(Module, InaccessibleDestination) {
  const std::string destination = windows ? "Q:\\vek\\dest" : "/proc/vek/dest";
  fs::path program = installer("Path=" + destination + "\r\n", {{"readme.txt", "read me"}});
  EXPECT_EQ(start(program, " /s"), 1);
  EXPECT_NE(err().find("\"" + destination + "\"\nfolder is not accessible"), std::string::npos) << err();
}

TEST_F(Module, BareModuleFindsNoArchive) {
  EXPECT_NE(start(module, " /s"), 0);
  EXPECT_NE(err().find(text(120)), std::string::npos) << err();
}

TEST_F(Module, TranslatedMessages) {
  char key[9];
  translationKey("Extracting %s", nullptr, 's', key);
  std::string block = std::string("**") + "*messages***\r\n" + key + "=\"Entpacke %s\"\r\n";
  fs::path program = installer("", {{"readme.txt", "read me"}}, block);
  EXPECT_EQ(start(program, " /s"), 0) << err();
  EXPECT_NE(out().find("Entpacke readme.txt"), std::string::npos) << out();
}

}  // namespace
