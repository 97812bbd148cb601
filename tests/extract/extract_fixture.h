// Shared helpers of the extraction tests: a scratch folder per test with the
// output folder as the current directory, archives written from the
// vekpack builder, a driver run with the shell's settings, and a listing of
// the resulting tree.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extract/extract_driver.h"
#include "extract/extract_options.h"
#include "platform/error_handler.h"
#include "support/recording_hooks.h"
#include "vekpack/builder.h"

namespace fs = std::filesystem;

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the archive next to (not inside) the output folder.
  std::string writeArchive(const vekpack::Bytes& bytes, const std::string& fileName = "test.vek");
  // Runs the driver with the shell's settings on `archivePath`; returns the
  // error handler's exit code. `tweak` may change the options first.
  int extract(const std::string& archivePath, const std::function<void(ExtractOptions&)>& tweak = {});
  int extract(const vekpack::ArchiveBuilder& builder, const std::function<void(ExtractOptions&)>& tweak = {}) {
    return extract(writeArchive(builder.toBytes()), tweak);
  }

  // Every file (its content) and folder (the value "/") below `root`, by
  // relative path with '/' separators.
  static std::map<std::string, std::string> tree(const fs::path& root);
  static std::string readFile(const fs::path& path);
  static void writeFile(const fs::path& path, const std::string& content);

  // A local date and time, and a file's modification time, in seconds.
  static std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
  }
  static std::time_t modificationTime(const fs::path& p) {
    auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(p));
    return std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  }

  // Entry report lines in order, "Skipping " prefixed for skipped ones.
  std::vector<std::string> reported() const;

  fs::path scratch;  // holds the archive and the output folder
  fs::path out;      // the current directory while a test runs
  fs::path savedCwd;
  RecordingHooks hooks;
};

inline void ExtractTest::SetUp() {
  savedCwd = fs::current_path();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  scratch = fs::temp_directory_path() / ("vek_extract_" + name);
  // A death test's child process that runs the whole test again (as on
  // Windows) must find what its parent prepared.
  if (GTEST_FLAG_GET(internal_run_death_test).empty()) fs::remove_all(scratch);
  out = scratch / "out";
  fs::create_directories(out);
  fs::current_path(out);
  errorHandler().resetErrors();
}

inline void ExtractTest::TearDown() {
  fs::current_path(savedCwd);
  std::error_code ec;
  // Read-only files and folders must be writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(scratch, ec); it != fs::recursive_directory_iterator(); ++it) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(scratch, ec);
}

inline std::string ExtractTest::writeArchive(const vekpack::Bytes& bytes, const std::string& fileName) {
  fs::path path = scratch / fileName;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

inline int ExtractTest::extract(const std::string& archivePath, const std::function<void(ExtractOptions&)>& tweak) {
  errorHandler().resetErrors();
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.addString("*", nullptr);
  options.archiveNames.addString(archivePath.c_str(), nullptr);
  options.restoreSecurity = true;
  if (tweak) tweak(options);
  ExtractDriver driver;
  driver.extractAll(options);
  return errorHandler().getExitCode();
}

inline std::map<std::string, std::string> ExtractTest::tree(const fs::path& root) {
  std::map<std::string, std::string> result;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).generic_string();
    result[rel] = e.is_directory() ? "/" : readFile(e.path());
  }
  return result;
}

inline std::string ExtractTest::readFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void ExtractTest::writeFile(const fs::path& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}

inline std::vector<std::string> ExtractTest::reported() const {
  std::vector<std::string> lines;
  for (auto& e : hooks.entries) lines.push_back((e.skipping ? "Skipping " : "") + e.name);
  return lines;
}
