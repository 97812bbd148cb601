// A translated installer: vekpack --translation puts a translation block
// between the module and the archive, and the module's log lines come from it.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e_util.h"
#include "platform/crc32.h"

namespace {

using namespace e2e;

// The key of a string-table text: CRC-32 of 's' and the English text.
std::string stringKey(const std::string& english) {
  std::string keyed = "s" + english;
  char key[9];
  std::snprintf(key, sizeof(key), "%08x", ~crc32(0xFFFFFFFFu, keyed.data(), keyed.size()));
  return key;
}

TEST(TranslatedInstaller, LogLinesComeFromTheBlock) {
  const char* env = std::getenv("VEK_E2E_MODULE");
  fs::path module = env != nullptr && *env != 0 ? env : VEK_MODULE_PATH;
  if (fs::file_size(module) >= kMarkerSearchLimit) GTEST_SKIP() << module << " is too large; set VEK_E2E_MODULE";
  fs::path dir = fs::temp_directory_path() / "vek_e2e_translation";
  fs::remove_all(dir);
  writeFile(dir / "payload" / "greeting.txt", "hello\n");
  fs::create_directories(dir / "run");

  // The file with and without the marker line gives the same installer texts.
  const std::string lines = stringKey("Extracting %s") + "=\"Entpacke %s\"\r\n";
  for (const std::string& block : {lines, "***messages***\r\n" + lines}) {
    writeFile(dir / "block.txt", block);
    fs::remove(dir / "setup.exe");
    ASSERT_EQ(0, run(dir, std::string("\"") + VEK_VEKPACK_PATH + "\" -q --sfx \"" + module.string() +
                              "\" --translation block.txt setup.exe payload"));
    for (auto& e : fs::directory_iterator(dir / "run")) fs::remove_all(e.path());
    int code =
        run(dir / "run", "\"" + (dir / "setup.exe").string() + "\" /s >\"" + (dir / "log.txt").string() + "\" 2>&1");
    std::string log = readFile(dir / "log.txt");
    EXPECT_EQ(code, 0) << log;
    EXPECT_NE(log.find("Entpacke payload"), std::string::npos) << log;
    EXPECT_EQ(log.find("Extracting"), std::string::npos) << log;
    EXPECT_EQ(readFile(dir / "run" / "payload" / "greeting.txt"), "hello\n");
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}

}  // namespace
