// Fuzz target for extraction as a whole: the input is written as an archive
// into a fresh scratch folder and extracted in process, as the shell does it,
// into scratch/out with a silent UiHooks double that answers every question
// the same way (password "password", overwrite Yes, no next volume, no
// retry). It aborts when anything is written outside scratch/out:
//
// - every call that changes the file system (open for writing, mkdir,
//   rename, unlink, ...) is checked on its way out of the module: the link
//   options in fuzz.cmake route them through the __wrap_ functions below,
//   which resolve the path (links in it included) and abort before the call
//   when it leaves scratch/out; starting a program aborts too;
// - after the run, the scratch folder must hold exactly the archive, a
//   sentinel file with its content unchanged, and out.
//
// The module ends the process on fatal errors (ErrorHandler::exitWith calls
// os::exitProcess). Here exitProcess is wrapped too and returns to this
// harness with longjmp, skipping the destructors of the module's frames:
// what they would free is leaked, so leak detection is off for this target.
// Open files are closed with File::closeAll, as exitWith does; the driver
// (and its decoder window) is the harness's and is always freed. The window's
// memory is kept for the next run (below); the decoder clears it anyway.
#include <fcntl.h>
#include <setjmp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "extract/extract_driver.h"
#include "extract/extract_options.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "unpack/lz_constants.h"

namespace fs = std::filesystem;

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// The folder writes must stay in (resolved); empty outside a run.
std::string gAllowed;
jmp_buf gExitJump;
bool gInRun = false;

[[noreturn]] void escaped(const char* call, const char* path) {
  fprintf(stderr, "fuzz_extract: %s outside the output folder: %s (allowed: %s)\n", call, path ? path : "(null)",
          gAllowed.c_str());
  abort();
}

bool within(const std::string& path) {
  return path == gAllowed || (path.size() > gAllowed.size() && path.compare(0, gAllowed.size(), gAllowed) == 0 &&
                              path[gAllowed.size()] == '/');
}

// Whether a call on `path` changes only what lies in gAllowed: the path made
// absolute and normalised must be inside, and so must the deepest part of it
// that exists, resolved through links. A link at the end that points nowhere
// counts as outside, since creating through it would follow it.
bool inside(const char* path) {
  if (gAllowed.empty()) return true;
  if (path == nullptr || *path == 0) return true;  // the call fails
  std::string p = path;
  if (p[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    p = std::string(cwd) + "/" + p;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string norm;
  for (const std::string& part : parts) norm += "/" + part;
  if (norm.empty()) norm = "/";
  if (!within(norm)) return false;

  struct stat st;
  if (lstat(norm.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    if (realpath(norm.c_str(), target) == nullptr) return false;
    return within(target);
  }
  std::string probe = norm;
  for (;;) {
    char resolved[PATH_MAX];
    if (realpath(probe.c_str(), resolved) != nullptr) return within(resolved);
    size_t slash = probe.rfind('/');
    if (slash == 0 || slash == std::string::npos) return false;
    probe.resize(slash);
  }
}

void check(const char* call, const char* path) {
  if (!inside(path)) escaped(call, path);
}

class SilentHooks : public UiHooks {
 public:
  const char* loadText(int id) override { return builtinText(id); }
  void logErrorV(const char*, const char* format, va_list args) override {
    char line[4096];
    vsnprintf(line, sizeof(line), format, args);
  }
  void logErrorAlwaysV(const char* format, va_list args) override { logErrorV(nullptr, format, args); }
  void countError() override {}
  void logInfo(const char*) override {}
  bool reportEntry(const char*, bool) override { return true; }
  void showProgress(uint64, uint64, uint64, uint64) override {}
  void poll() override {}
  bool askPassword(int, const char*, char* out, int capacity) override {
    snprintf(out, size_t(capacity), "%s", "password");
    return true;
  }
  bool askNextVolume(char*) override { return false; }
  void askOverwrite(char* answer, char*, uint64, uint32, bool) override { *answer = 'Y'; }
  bool askRetry(const char*, const char*) override { return false; }
  void finish() override {}
};

void makeRemovable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

const char kSentinel[] = "sentinel: nothing may change here\n";

}  // namespace

// The module's calls that change the file system, and its process exit.
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_creat(const char* path, mode_t mode);
int __real_mkdir(const char* path, mode_t mode);
int __real_rmdir(const char* path);
int __real_unlink(const char* path);
int __real_rename(const char* from, const char* to);
int __real_truncate(const char* path, off_t length);
int __real_chmod(const char* path, mode_t mode);
int __real_utimensat(int dirfd, const char* path, const struct timespec times[2], int flags);
int __real_symlink(const char* target, const char* path);
int __real_link(const char* from, const char* to);

static mode_t modeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}
static bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_TMPFILE)) != 0; }

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  if (writes(flags)) check("open", path);
  return __real_open(path, flags, mode);
}
int __wrap_open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  if (writes(flags)) check("open64", path);
  return __real_open64(path, flags, mode);
}
int __wrap_creat(const char* path, mode_t mode) {
  check("creat", path);
  return __real_creat(path, mode);
}
int __wrap_mkdir(const char* path, mode_t mode) {
  check("mkdir", path);
  return __real_mkdir(path, mode);
}
int __wrap_rmdir(const char* path) {
  check("rmdir", path);
  return __real_rmdir(path);
}
int __wrap_unlink(const char* path) {
  check("unlink", path);
  return __real_unlink(path);
}
int __wrap_rename(const char* from, const char* to) {
  check("rename", from);
  check("rename", to);
  return __real_rename(from, to);
}
int __wrap_truncate(const char* path, off_t length) {
  check("truncate", path);
  return __real_truncate(path, length);
}
int __wrap_chmod(const char* path, mode_t mode) {
  check("chmod", path);
  return __real_chmod(path, mode);
}
int __wrap_utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
  if (dirfd != AT_FDCWD && path != nullptr && path[0] != '/') escaped("utimensat (relative to a folder handle)", path);
  if (path != nullptr) check("utimensat", path);
  return __real_utimensat(dirfd, path, times, flags);
}
int __wrap_symlink(const char* target, const char* path) {
  check("symlink", path);
  return __real_symlink(target, path);
}
int __wrap_link(const char* from, const char* to) {
  check("link", to);
  return __real_link(from, to);
}
int __wrap_posix_spawn(pid_t*, const char* path, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                       char* const[], char* const[]) {
  escaped("posix_spawn (extraction starts no program)", path);
}
int __wrap_posix_spawnp(pid_t*, const char* path, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]) {
  escaped("posix_spawnp (extraction starts no program)", path);
}

// The decoder's window, kept from run to run: a fresh 4 MiB block per run
// (page faults and clearing) costs more than the rest of a typical run.
// heapAlloc(size_t) and heapFree(void*).
void* __real__Z9heapAllocm(size_t size);
void __real__Z8heapFreePv(void* p);
static void* gWindow = nullptr;
static size_t gWindowSize = 0;
static bool gWindowTaken = false;
void* __wrap__Z9heapAllocm(size_t size) {
  // The window and its few spare bytes; nothing else asks for this size.
  bool window = size >= lz::kWindowSize && size <= lz::kWindowSize + 4096;
  if (!window || gWindowTaken) return __real__Z9heapAllocm(size);
  if (gWindow != nullptr && size != gWindowSize) return __real__Z9heapAllocm(size);
  if (gWindow == nullptr) {
    gWindow = __real__Z9heapAllocm(size);
    gWindowSize = size;
  }
  gWindowTaken = true;
  return gWindow;
}
void __wrap__Z8heapFreePv(void* p) {
  if (p != nullptr && p == gWindow) {
    gWindowTaken = false;
    return;
  }
  __real__Z8heapFreePv(p);
}

// os::exitProcess(int)
[[noreturn]] void __wrap__ZN2os11exitProcessEi(int code) {
  if (!gInRun) _exit(code);
  longjmp(gExitJump, 1);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentHooks hooks;
  setUiHooks(&hooks);

  std::string tmp = fs::temp_directory_path().string() + "/vek_fuzz_extract_XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  if (mkdtemp(name.data()) == nullptr) abort();
  fs::path scratch = name.data();
  fs::path out = scratch / "out";
  fs::path archive = scratch / "archive.vek";
  fs::path sentinel = scratch / "sentinel.txt";
  fs::create_directory(out);
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::ofstream(sentinel, std::ios::binary) << kSentinel;
  fs::path savedCwd = fs::current_path();
  fs::current_path(out);
  char resolved[PATH_MAX];
  if (realpath(out.c_str(), resolved) == nullptr) abort();

  // Everything the run keeps across a longjmp lives outside its frame.
  static ExtractOptions* options;
  static ExtractDriver* driver;
  options = new ExtractOptions;
  options->command = 'X';
  options->fileMasks.addString("*", nullptr);
  std::string archiveName = archive.string();
  options->archiveNames.addString(archiveName.c_str(), nullptr);
  options->restoreSecurity = true;
  strcpy(options->password, "password");
  driver = new ExtractDriver;
  errorHandler().resetErrors();

  gAllowed = resolved;
  gInRun = true;
  if (setjmp(gExitJump) != 0) {
    // Left by a fatal error: what the module's own frames held is leaked
    // (see the top); the driver and the options are whole and freed below.
    File::closeAll();
  } else {
    driver->extractAll(*options);
  }
  gInRun = false;
  gAllowed.clear();
  delete driver;
  delete options;

  fs::current_path(savedCwd);
  std::set<std::string> present;
  for (const auto& e : fs::directory_iterator(scratch)) present.insert(e.path().filename().string());
  std::set<std::string> expected = {"archive.vek", "out", "sentinel.txt"};
  if (present != expected) {
    for (const std::string& n : present) fprintf(stderr, "scratch holds: %s\n", n.c_str());
    abort();
  }
  std::ifstream in(sentinel, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content != kSentinel || fs::is_symlink(sentinel) || fs::is_symlink(out)) {
    fprintf(stderr, "the sentinel or the output folder was changed\n");
    abort();
  }
  makeRemovable(scratch);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
