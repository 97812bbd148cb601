// Fuzz target for the archive reader: arbitrary bytes are opened as an
// archive (with the marker search), the comment is read, and every block
// header is decoded, with the data of small service sub-blocks unpacked.
// Any call that would end the process (exitWith) traps, so that it shows as
// a finding with its stack.
//
// The first input byte selects the slow parts, so that most inputs test the
// header reader quickly: bit 0 reads the comment, bit 1 unpacks the data of
// every small sub-block (each unpacking sets up a fresh 4 MiB decoder
// window). The archive is the rest of the input.
#include <unistd.h>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "extract/extract_options.h"
#include "extract/sub_data.h"
#include "platform/error_handler.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"

namespace {

// Sub-block data larger than this is not unpacked here: a header may claim
// up to 4 GiB, which the reader would allocate and fill.
constexpr uint32_t kMaxSubData = 1u << 20;

class QuietHooks : public UiHooks {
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
  bool askPassword(int, const char*, char*, int) override { __builtin_trap(); }
  bool askNextVolume(char*) override { return false; }
  void askOverwrite(char*, char*, uint64, uint32, bool) override {}
  bool askRetry(const char*, const char*) override { return false; }
  void finish() override { __builtin_trap(); }
};

std::string inputPath() {
  static std::string path = "/tmp/vek_fuzz_archive_" + std::to_string(getpid()) + ".vek";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int select = data[0];
  data++;
  size--;
  static QuietHooks hooks;
  setUiHooks(&hooks);
  errorHandler().resetErrors();

  std::string path = inputPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  ExtractOptions options;
  strcpy(options.password, "password");
  Archive a(options.password);
  if (!a.open(path.c_str(), nullptr)) return 0;
  if (!a.isArchive(true) || !a.isOpen()) return 0;

  // The comment, when it is small enough.
  {
    FilePositionGuard guard(a);
    a.seek(static_cast<int64>(a.sfxSize) + 7 + a.mainHeader.headerSize, fromStart);
    bool small = (select & 1) && a.searchSubBlock("CMT") > 0 && a.subHeader.unpackedSize <= kMaxSubData;
    if (a.isOpen() && small) {
      Array<byte> comment;
      readComment(a, comment);
    }
  }
  if (!a.isOpen()) return 0;

  int blocks = 0;
  while (a.isOpen() && a.readHeader() > 0 && blocks++ < 100000) {
    if ((select & 2) && a.currentType == SubBlock && a.subHeader.unpackedSize <= kMaxSubData) {
      Array<byte> subData;
      readSubData(a, &subData, nullptr);
    }
    if (!a.isOpen()) break;
    a.seekToNext();
  }
  return 0;
}
