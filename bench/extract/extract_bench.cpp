// Extraction throughput beside cp: the same files, once copied with
// `cp -r` from a folder tree and once extracted from a stored archive by the
// module's extraction driver, in the same run and on the same disk. Each is
// run three times into a fresh folder; the fastest run counts. Prints both
// throughputs and their ratio (extraction / cp).
//
// Usage: extract_bench ARCHIVE SOURCE-TREE WORK-FOLDER
//   ARCHIVE      stored archive of SOURCE-TREE (vekpack -m0)
//   SOURCE-TREE  the packed folder, copied by cp
//   WORK-FOLDER  scratch space for the outputs (removed between runs)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "extract/extract_driver.h"
#include "extract/extract_options.h"
#include "platform/error_handler.h"
#include "platform/ui_hooks.h"

namespace fs = std::filesystem;

namespace {

// Hooks that say nothing and answer nothing: the run is unattended.
class QuietHooks : public UiHooks {
 public:
  const char* loadText(int) override { return ""; }
  void logErrorV(const char*, const char* format, va_list args) override {
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
  }
  void logErrorAlwaysV(const char* format, va_list args) override { logErrorV(nullptr, format, args); }
  void countError() override {}
  void logInfo(const char*) override {}
  bool reportEntry(const char*, bool) override { return true; }
  void showProgress(uint64, uint64, uint64, uint64) override {}
  void poll() override {}
  bool askPassword(int, const char*, char* out, int) override {
    *out = 0;
    return false;
  }
  bool askNextVolume(char*) override { return false; }
  void askOverwrite(char* answer, char*, uint64, uint32, bool) override { *answer = 'Y'; }
  bool askRetry(const char*, const char*) override { return false; }
  void finish() override {}
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

uint64_t treeBytes(const fs::path& root) {
  uint64_t total = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

// Earlier outputs are removed and everything written is flushed before a
// timed step, so neither step pays for the other's write-back.
void settle(const fs::path& target) {
  fs::remove_all(target);
  if (std::system("sync") != 0) fprintf(stderr, "sync failed\n");
}

double timeCopy(const fs::path& source, const fs::path& target) {
  settle(target);
  std::string cmd = "cp -r '" + source.string() + "' '" + target.string() + "'";
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) {
    fprintf(stderr, "cp failed\n");
    exit(1);
  }
  return seconds(std::chrono::steady_clock::now() - t0);
}

double timeExtract(const std::string& archive, const fs::path& target) {
  settle(target);
  fs::create_directories(target);
  fs::path saved = fs::current_path();
  fs::current_path(target);
  errorHandler().resetErrors();
  ExtractOptions options;
  options.command = 'X';
  options.fileMasks.addString("*", nullptr);
  options.archiveNames.addString(archive.c_str(), nullptr);
  options.restoreSecurity = true;
  auto t0 = std::chrono::steady_clock::now();
  {
    ExtractDriver driver;
    driver.extractAll(options);
  }
  double t = seconds(std::chrono::steady_clock::now() - t0);
  fs::current_path(saved);
  if (errorHandler().getExitCode() != 0) {
    fprintf(stderr, "extraction ended with exit code %d\n", errorHandler().getExitCode());
    exit(1);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: extract_bench ARCHIVE SOURCE-TREE WORK-FOLDER\n");
    return 2;
  }
  std::string archive = fs::absolute(argv[1]).string();
  fs::path source = fs::absolute(argv[2]);
  fs::path work = fs::absolute(argv[3]);
  QuietHooks hooks;
  setUiHooks(&hooks);

  uint64_t bytes = treeBytes(source);
  double bestCopy = 1e30, bestExtract = 1e30;
  for (int round = 0; round < 3; round++) {
    double c = timeCopy(source, work / "cp-out");
    double x = timeExtract(archive, work / "x-out");
    if (c < bestCopy) bestCopy = c;
    if (x < bestExtract) bestExtract = x;
    printf("round %d: cp %.3f s, extraction %.3f s\n", round + 1, c, x);
  }
  // The extracted tree must be the source tree: a folder named like the source.
  uint64_t extracted = treeBytes(work / "x-out");
  if (extracted != bytes) {
    fprintf(stderr, "extracted %llu bytes, expected %llu\n", (unsigned long long)extracted, (unsigned long long)bytes);
    return 1;
  }
  fs::remove_all(work / "cp-out");
  fs::remove_all(work / "x-out");
  double mb = double(bytes) / (1 << 20);
  printf("data: %.1f MiB\n", mb);
  printf("cp:         %8.1f MiB/s\n", mb / bestCopy);
  printf("extraction: %8.1f MiB/s\n", mb / bestExtract);
  printf("ratio (extraction / cp): %.2f\n", bestCopy / bestExtract);
  return 0;
}
