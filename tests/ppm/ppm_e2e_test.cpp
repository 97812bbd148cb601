// End to end at the best level, where text that PPMd packs a third smaller
// than LZ goes to PPMd: vekpack -m5 (plain and solid) builds an installer,
// the module installs it silently, and the tree comes out as packed. The module must be small enough to carry its
// archive within 512 KiB: the build's own, or VEK_E2E_MODULE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_util.h"
#include "lz/lz_test_data.h"

namespace {

using namespace e2e;

std::string asString(const lztest::Bytes& b) { return std::string(b.begin(), b.end()); }

class BestLevel : public ::testing::TestWithParam<const char*> {};

TEST_P(BestLevel, InstallsTextAndBinaries) {
  const char* env = std::getenv("VEK_E2E_MODULE");
  std::string module = env != nullptr && *env != 0 ? env : VEK_MODULE_PATH;
  if (fs::file_size(module) >= kMarkerSearchLimit) GTEST_SKIP() << module << " is too large; set VEK_E2E_MODULE";
  std::string name = std::string("vek_ppm_e2e") + (std::string(GetParam()).find('s') != std::string::npos ? "_s" : "");
  fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "run");

  writeFile(dir / "payload" / "manual.txt", asString(lztest::wordChain(300000, 1)));
  writeFile(dir / "payload" / "notes" / "short.txt", "install notes\n");
  writeFile(dir / "payload" / "notes" / "more.txt", asString(lztest::text(20000, 2)));
  writeFile(dir / "payload" / "data.bin", asString(lztest::randomBytes(60000, 3)));
  writeFile(dir / "payload" / "tail.txt", asString(lztest::wordChain(50000, 4)));

  std::string pack =
      std::string("\"") + VEK_VEKPACK_PATH + "\" -q " + GetParam() + " --sfx \"" + module + "\" setup.exe payload";
  ASSERT_EQ(0, run(dir, pack));
  fs::permissions(dir / "setup.exe", fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_EQ(
      0, run(dir / "run", "\"" + (dir / "setup.exe").string() + "\" /s >\"" + (dir / "log.txt").string() + "\" 2>&1"))
      << readFile(dir / "log.txt");
  EXPECT_EQ(tree(dir / "run" / "payload"), tree(dir / "payload"));
  fs::current_path(dir.parent_path());
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Plain, BestLevel, ::testing::Values("-m5", "-m5 -s"),
                         [](const auto& test) { return std::string(test.param).size() > 3 ? "Solid" : "NonSolid"; });

}  // namespace
