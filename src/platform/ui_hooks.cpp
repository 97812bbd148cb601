// The hooks in force, the printf-style wrappers of UiHooks, and the quiet
// default hooks used until the shell or a test installs its own.
#include "platform/ui_hooks.h"

#include <cstdio>
#include <new>

#include "os/os.h"
#include "platform/string_table.h"

namespace {

// Answers every prompt with Cancel and writes log lines to standard error.
class DefaultHooks : public UiHooks {
 public:
  const char* loadText(int id) override { return builtinText(id); }
  void logErrorV(const char*, const char* format, va_list args) override { print(format, args); }
  void logErrorAlwaysV(const char* format, va_list args) override { print(format, args); }
  void countError() override {}
  void logInfo(const char* text) override { fprintf(stderr, "%s\n", text); }
  bool reportEntry(const char*, bool) override { return true; }
  void showProgress(uint64, uint64, uint64, uint64) override {}
  void poll() override {}
  bool askPassword(int, const char*, char* out, int capacity) override {
    if (capacity > 0) out[0] = 0;
    return false;
  }
  bool askNextVolume(char*) override { return false; }
  void askOverwrite(char* answer, char*, uint64, uint32, bool) override { *answer = OverwriteCancel; }
  bool askRetry(const char*, const char*) override { return false; }
  void finish() override {}

 private:
  static void print(const char* format, va_list args) {
    char line[4096];
    vsnprintf(line, sizeof(line), format, args);
    fprintf(stderr, "%s\n", line);
  }
};

// The hooks in force; the default ones are made where they are first needed,
// in zeroed storage, so that no initialised writable data holds them.
UiHooks* gHooks;
alignas(DefaultHooks) unsigned char gDefaultStorage[sizeof(DefaultHooks)];

UiHooks* defaultHooks() { return new (gDefaultStorage) DefaultHooks; }

}  // namespace

UiHooks& ui() {
  if (gHooks == nullptr) gHooks = defaultHooks();
  return *gHooks;
}

void setUiHooks(UiHooks* hooks) { gHooks = hooks != nullptr ? hooks : defaultHooks(); }

void UiHooks::logError(const char* archiveName, const char* format, ...) {
  if (format == nullptr || *format == 0) return;
  // Code that reports a failure and then looks at the system's error value
  // must still see the system's code.
  uint32 saved = os::lastError();
  va_list args;
  va_start(args, format);
  logErrorV(archiveName, format, args);
  va_end(args);
  if (saved != 0) os::setLastError(saved);
}

void UiHooks::logErrorAlways(const char* format, ...) {
  if (format == nullptr || *format == 0) return;
  uint32 saved = os::lastError();
  va_list args;
  va_start(args, format);
  logErrorAlwaysV(format, args);
  va_end(args);
  if (saved != 0) os::setLastError(saved);
}
