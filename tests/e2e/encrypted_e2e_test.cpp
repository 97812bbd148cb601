// End to end with passwords: installers made with vekpack -p / -hp (the
// password from a file, as a scripted build does) and run with /s. On a
// terminal the module asks for the password without echo; the test gives it
// a pseudo-terminal through util-linux `script` and types the password.
// Without a terminal the question counts as cancelled: the run ends with the
// break code and writes no file. The password never shows in the output.
#include <gtest/gtest.h>

#include "e2e_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace e2e;

std::string inQuotes(const fs::path& p) { return "\"" + p.string() + "\""; }

const std::string kShort = "s3cret";
// Past 64 bytes of derivation input: the two key derivations differ.
const std::string kLong = "a long pass phrase for the installer, typed at the prompt: 0123456789 abcdef";

struct Case {
  const char* options;  // encryption options of vekpack
  const std::string* password;
};

class EncryptedInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* env = std::getenv("VEK_E2E_MODULE");
    module = env != nullptr && *env != 0 ? env : VEK_MODULE_PATH;
    if (fs::file_size(module) >= kMarkerSearchLimit) {
      GTEST_SKIP() << module
                   << " is too large to carry its archive within 512 KiB; set VEK_E2E_MODULE to a "
                      "stripped build without sanitizers";
    }
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / ("vek_e2e_crypt_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    writeFile(dir / "payload" / "readme.txt", "read me\r\n");
    std::string text;
    for (int i = 0; i < 4000; i++) text += "setting " + std::to_string(i % 89) + " = on\n";
    writeFile(dir / "payload" / "conf" / "settings.txt", text);
    writeFile(dir / "payload" / "conf" / "empty.txt", "");
  }

  void TearDown() override {
    if (dir.empty()) return;
    fs::current_path(dir.parent_path());
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // setup.exe from the payload; the password comes from a file.
  void makeInstaller(const Case& c) {
    fs::remove(dir / "setup.exe");
    writeFile(dir / "pw.txt", *c.password + "\n");
    ASSERT_EQ(0, run(dir, std::string("\"") + VEK_VEKPACK_PATH + "\" -q " + c.options +
                              " --password-file pw.txt --sfx " + inQuotes(module) + " setup.exe payload"));
  }

  // Empty run folder and log before the next run.
  void clearRun() {
    for (auto& e : fs::directory_iterator(dir / "run")) fs::remove_all(e.path());
    fs::remove(dir / "log.txt");
  }

  std::string module;
  fs::path dir;
};

const Case kCases[] = {
    {"-p", &kShort},
    {"-p --unpack-version 36 -s", &kLong},
    {"-hp", &kLong},
    {"-hp --unpack-version 36 -m0", &kShort},
};

TEST_F(EncryptedInstaller, PasswordTypedOnTheTerminal) {
  // `script` gives the module a pseudo-terminal; where there is none (the
  // Windows module never reads a terminal) only the no-terminal test applies.
  if (run(dir, "script -qec true /dev/null >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no pseudo-terminal: util-linux `script` is not available here (always so on Windows)";
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.options);
    makeInstaller(c);
    clearRun();
    // Typed after a pause, once the module has turned echo off: text that
    // reaches a terminal earlier is echoed by the terminal itself.
    std::string command = "(sleep 1; cat " + inQuotes(dir / "pw.txt") + ") | script -qec " +
                          inQuotes(dir / "setup.exe") + "\" /s\" /dev/null >" + inQuotes(dir / "log.txt") + " 2>&1";
    int code = run(dir / "run", command);
    std::string log = readFile(dir / "log.txt");
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(tree(dir / "run" / "payload"), tree(dir / "payload")) << log;
    EXPECT_EQ(log.find(*c.password), std::string::npos) << log;
  }
}

// With encrypted headers a wrong password is known at once: it is named
// and asked for again before anything is extracted; with no other one the
// run ends there with exit code 3 and writes nothing.
TEST_F(EncryptedInstaller, WrongHeaderPasswordEndsAnUnattendedRun) {
  makeInstaller(kCases[2]);
  writeFile(dir / "wrong.txt", "not it\n");
  int code = run(dir / "run", inQuotes(dir / "setup.exe") + " /s --password-file " + inQuotes(dir / "wrong.txt") +
                                  " >" + inQuotes(dir / "log.txt") + " 2>&1");
  std::string log = readFile(dir / "log.txt");
  EXPECT_EQ(code, 3) << log;
  EXPECT_NE(log.find("Wrong password for " + (dir / "setup.exe").string()), std::string::npos) << log;
  EXPECT_EQ(log.find("Extracting"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(dir / "run")) << log;
}

TEST_F(EncryptedInstaller, WrongHeaderPasswordIsAskedAgainAtTheTerminal) {
  if (run(dir, "script -qec true /dev/null >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no pseudo-terminal: util-linux `script` is not available here (always so on Windows)";
  }
  makeInstaller(kCases[2]);
  writeFile(dir / "wrong.txt", "not it\n");
  std::string command = "(sleep 1; cat " + inQuotes(dir / "wrong.txt") + "; sleep 1; cat " + inQuotes(dir / "pw.txt") +
                        ") | script -qec " + inQuotes(dir / "setup.exe") + "\" /s\" /dev/null >" +
                        inQuotes(dir / "log.txt") + " 2>&1";
  int code = run(dir / "run", command);
  std::string log = readFile(dir / "log.txt");
  EXPECT_EQ(code, 0) << log;
  size_t again = log.find("Please enter it again");
  ASSERT_NE(again, std::string::npos) << log;
  EXPECT_LT(again, log.find("Extracting")) << log;
  EXPECT_EQ(tree(dir / "run" / "payload"), tree(dir / "payload")) << log;
}

TEST_F(EncryptedInstaller, NoTerminalCountsAsCancel) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.options);
    makeInstaller(c);
    clearRun();
    int code = run(dir / "run", inQuotes(dir / "setup.exe") + " /s <" + inQuotes(dir / "pw.txt") + " >" +
                                    inQuotes(dir / "log.txt") + " 2>&1");
    std::string log = readFile(dir / "log.txt");
    EXPECT_EQ(code, 255) << log;
    // An entry's question names the entry; with encrypted headers the run
    // ends at the first header, before any name is known.
    bool headers = std::string(c.options).rfind("-hp", 0) == 0;
    if (!headers) {
      EXPECT_NE(log.find("Wrong password for payload"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find(*c.password), std::string::npos) << log;
    // Folders may come before the first encrypted entry; no file is written.
    for (auto& e : fs::recursive_directory_iterator(dir / "run")) EXPECT_TRUE(e.is_directory()) << e.path();
    if (headers) {
      EXPECT_TRUE(fs::is_empty(dir / "run"));
    }
  }
}

}  // namespace
