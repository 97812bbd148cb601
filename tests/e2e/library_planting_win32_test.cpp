// Libraries planted beside the installer. Windows looks for a library named
// without a path in the program's folder first; a download folder may hold
// anything, so the module loads every library from the system folder only.
// Copies of a marker library are placed beside an installer under the names
// the module and the system load for it, with native libraries preferred
// (under Wine through WINEDLLOVERRIDES, which ctest's library_planting sets;
// real Windows searches that way for any library that is not a known system
// one). None of them may be loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_util.h"
#include "shell/ui/window_frontend.h"
#include "vekpack/builder.h"

namespace fs = std::filesystem;

// The windowed run is the one that loads the rich edit, common controls and
// theme libraries; it needs a display. The script's Silent=1 lets it go
// through by itself, and input from NUL keeps the windowed front end.
TEST(LibraryPlanting, LibrariesBesideTheInstallerAreNotLoaded) {
  if (!WindowFrontend::windowsAvailable()) GTEST_SKIP() << "no window system";
  // Under Wine built-in libraries come first unless the load order says
  // otherwise (ctest's library_planting sets it); then there is nothing to see.
  const char* overrides = std::getenv("WINEDLLOVERRIDES");
  if (overrides != nullptr && std::string(overrides).find("riched20") == std::string::npos)
    GTEST_SKIP() << "Wine prefers its built-in libraries here";
  fs::path dir = fs::temp_directory_path() / "vek_library_planting";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);

  std::ifstream moduleFile(VEK_MODULE_PATH, std::ios::binary);
  std::string module((std::istreambuf_iterator<char>(moduleFile)), std::istreambuf_iterator<char>());
  vekpack::ArchiveBuilder b;
  b.main.prefix.assign(module.begin(), module.end());
  b.addComment("Silent=1\n");
  b.addFile("a.txt", vekpack::bytesOf("a"));
  b.addEnd();
  vekpack::Bytes bytes = b.toBytes();
  std::ofstream(dir / "setup.exe", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  const char* names[] = {"riched20", "riched32", "comctl32", "comdlg32", "uxtheme"};
  for (const char* name : names) fs::copy_file(VEK_PLANTED_LIBRARY, dir / (std::string(name) + ".dll"));

  int code = e2e::run(dir, "setup.exe < NUL");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(e2e::readFile(dir / "a.txt"), "a");
  for (const char* name : names) EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".dll.loaded"))) << name;

  fs::current_path(dir.parent_path());
  fs::remove_all(dir, ec);
}
