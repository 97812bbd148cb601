// ShellHooks: the UiHooks of the installer. The core's reports become lines
// in the start window's log and moves of its progress bar; its questions
// become the prompts of the front end; texts come from the module's string
// table through the translation block. State lives in sfx().
#pragma once

#include "platform/ui_hooks.h"

class ShellHooks : public UiHooks {
 public:
  const char* loadText(int id) override;
  void logErrorV(const char* archiveName, const char* format, va_list args) override;
  void logErrorAlwaysV(const char* format, va_list args) override;
  void countError() override;
  void logInfo(const char* text) override;
  bool reportEntry(const char* name, bool skipping) override;
  void showProgress(uint64 archiveTotal, uint64 archiveDone, uint64 entrySize, uint64 entryDone) override;
  void poll() override;
  bool askPassword(int kind, const char* name, char* out, int capacity) override;
  bool askNextVolume(char* name) override;
  void askOverwrite(char* answer, char* name, uint64 size, uint32 dosTime, bool flag) override;
  bool askRetry(const char* text, const char* caption) override;
  void finish() override;
};

// The one instance.
UiHooks& shellHooks();

// What the hooks do, as plain functions (the hooks forward to them).
// loadText: 8 rotating buffers of 256 bytes.
const char* loadShellText(int id);
// An error line already formatted: written and counted unless a break is
// pending.
void logShellError(const char* line);
bool reportShellEntry(const char* name, bool skipping);
bool askShellPassword(const char* name, char* out, int capacity);
// After a wrong password: says so and asks again; false when no other
// password is given (the run goes on with the entry failed).
bool askShellPasswordAgain(const char* name, char* out, int capacity);
void askShellOverwrite(char* answer, char* name, uint64 size, uint32 dosTime);

// The English text of a string id: the module's string table.
const char* englishText(int id, char* buffer, int size);
