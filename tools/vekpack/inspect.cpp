// vekpack l / vekpack t: an author checks what they ship with the module's
// own reader (listing) and its own extraction driver in test mode (every
// entry decoded and its CRC checked, nothing written).
#include "vekpack/inspect.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/archive.h"
#include "archive/block_headers.h"
#include "archive/volume.h"
#include "extract/extract_driver.h"
#include "extract/extract_options.h"
#include "os/os_shell.h"
#include "platform/error_handler.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "platform/utf8.h"

namespace vekpack {

namespace {

// UTF-8 form of an entry's name: the Unicode name when it has one, else the
// narrow name as it is.
std::string shownName(const FileHeader& h) {
  if (h.wideName[0] == 0) return h.name;
  std::string out;
  for (size_t i = 0; i < kNameSize && h.wideName[i] != 0; i++) {
    uint32 c = h.wideName[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < kNameSize && h.wideName[i + 1] >= 0xDC00 && h.wideName[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (h.wideName[++i] - 0xDC00);
    char bytes[4];
    out.append(bytes, size_t(writeUtf8(c, bytes)));
  }
  return out;
}

// The module's messages go to standard error as they are; a password the
// command line did not give is not asked for but named as missing.
class InspectHooks : public UiHooks {
 public:
  InspectHooks() : previous(&ui()) { setUiHooks(this); }
  ~InspectHooks() override { setUiHooks(previous); }
  InspectHooks(const InspectHooks&) = delete;
  InspectHooks& operator=(const InspectHooks&) = delete;

  const char* loadText(int id) override { return builtinText(id); }
  void logErrorV(const char*, const char* format, va_list args) override { print(format, args); }
  void logErrorAlwaysV(const char* format, va_list args) override { print(format, args); }
  void countError() override {}
  void logInfo(const char* text) override { std::fprintf(stderr, "%s\n", text); }
  bool reportEntry(const char*, bool) override { return true; }
  void showProgress(uint64, uint64, uint64, uint64) override {}
  void poll() override {}
  bool askPassword(int kind, const char* name, char* out, int capacity) override {
    if (capacity > 0) out[0] = 0;
    if (os::hasTerminal() && capacity > 1) {
      std::fprintf(stderr, "Password for %s: ", name);
      std::fflush(stderr);
      bool ok = os::readTerminalLine(out, capacity, false);
      std::fputs("\n", stderr);
      if (ok && out[0] != 0) return true;
      out[0] = 0;
    }
    std::fprintf(stderr, "vekpack: %s %s encrypted: give its password with -p\n", name,
                 kind == PasswordForHeaders ? "has its headers" : "is");
    return false;
  }
  bool askNextVolume(char* name) override {
    std::fprintf(stderr, "vekpack: the next volume %s is missing\n", name);
    return false;
  }
  void askOverwrite(char* answer, char*, uint64, uint32, bool) override { *answer = OverwriteCancel; }
  bool askRetry(const char*, const char*) override { return false; }
  // The reader ends the process early only on a failure (a cancelled
  // password, a damaged archive it cannot go on with); vekpack's exit code
  // for a failed check is 1.
  void finish() override {
    std::fflush(stdout);
    std::exit(1);
  }

 private:
  static void print(const char* format, va_list args) {
    char line[4096];
    std::vsnprintf(line, sizeof(line), format, args);
    std::fprintf(stderr, "%s\n", line);
  }
  UiHooks* previous;
};

void setPassword(ExtractOptions& options, const std::string& password) {
  size_t n = password.size() < kPasswordSize - 1 ? password.size() : kPasswordSize - 1;
  password.copy(options.password, n);
  options.password[n] = 0;
}

}  // namespace

int listArchive(const std::string& path, const std::string& password) {
  InspectHooks hooks;
  errorHandler().resetErrors();
  ExtractOptions options;
  setPassword(options, password);
  Archive a(options.password);
  if (!a.openArchive(path.c_str(), nullptr)) {
    std::fprintf(stderr, "vekpack: %s is not an archive or installer (or cannot be read)\n", path.c_str());
    return 1;
  }
  if (a.sfxSize != 0) std::printf("installer: module of %u bytes, then the archive\n", a.sfxSize);
  std::printf("%12s %12s %-6s %-19s %s\n", "size", "packed", "method", "modified", "name");
  uint64 files = 0, folders = 0, bytes = 0, packed = 0;
  for (;;) {
    while (a.readHeader() > 0 && a.currentType != EndBlock) {
      const FileHeader& h = a.fileHeader;
      if (a.currentType == FileBlock && !(h.flags & FileContinuedBefore)) {
        const EntryTime& t = h.mtime;
        char when[32];
        std::snprintf(when, sizeof(when), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
        bool folder = isDirectory(h);
        const char* method = folder ? "" : h.method == kMethodStored ? "stored" : "m?";
        char level[8];
        if (!folder && h.method > kMethodStored && h.method <= kMethodBest) {
          std::snprintf(level, sizeof(level), "m%d%s", h.method - kMethodStored, (h.flags & FileEncrypted) ? "*" : "");
          method = level;
        }
        std::printf("%12s %12llu %-6s %s %s\n", folder ? "<folder>" : std::to_string(h.fullUnpackedSize).c_str(),
                    static_cast<unsigned long long>(h.fullPackSize), method, when, shownName(h).c_str());
        if (folder) {
          folders++;
        } else {
          files++;
          bytes += h.fullUnpackedSize;
        }
      }
      if (a.currentType == FileBlock) packed += a.fileHeader.fullPackSize;
      a.seekToNext();
    }
    if (a.currentType != EndBlock || !(a.endHeader.flags & EndNextVolume)) break;
    // The next volume: its first header is already read by the switch.
    if (!switchVolume(a)) break;
    if (a.currentType == FileBlock) packed += a.fileHeader.fullPackSize;
    a.seekToNext();
  }
  std::printf("%llu files, %llu folders, %llu bytes, %llu bytes packed\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(folders), static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(packed));
  return errorHandler().getExitCode() == 0 ? 0 : 1;
}

int testArchive(const std::string& path, const std::string& password) {
  InspectHooks hooks;
  errorHandler().resetErrors();
  ExtractOptions options;
  options.command = 'T';
  options.fileMasks.addString("*");
  options.archiveNames.addString(path.c_str());
  setPassword(options, password);
  ExtractDriver driver;
  driver.extractAll(options);
  int code = errorHandler().getExitCode();
  if (code != 0) {
    std::fprintf(stderr, "vekpack: %s: test failed (the module would end with exit code %d)\n", path.c_str(), code);
    return 1;
  }
  std::printf("%s: %u entries tested, all intact\n", path.c_str(), driver.getExtractedCount());
  return 0;
}

}  // namespace vekpack
