// UiHooks: the only way the core (archive reader, extraction, pipeline, error
// handler) talks to the user. The shell implements them: a window on Windows,
// a terminal front end on POSIX, recording doubles in tests.
#pragma once

#include <cstdarg>

#include "platform/defs.h"

// What askPassword asks for.
enum PasswordKind : int {
  PasswordForEntry = 1,
  PasswordForHeaders = 2,
  // The entry's data did not match with the password given: asked again,
  // the entry is decoded once more; false leaves it failed.
  PasswordAgain = 3,
};

// askOverwrite's answers.
enum OverwriteAnswer : char {
  OverwriteYes = 'Y',
  OverwriteNo = 'N',
  OverwriteRename = 'R',
  OverwriteCancel = 'C',
};

class UiHooks {
 public:
  virtual ~UiHooks() = default;

  // Text of a string id, passed through the translation table; an unknown id
  // gives "". The result lives in one of 8 rotating 256-byte buffers.
  virtual const char* loadText(int id) = 0;

  // Error line in the log (printf-style). Writes nothing while a break is
  // pending or when the format is empty. Preserves the OS last-error value.
  void logError(const char* archiveName, const char* format, ...);
  virtual void logErrorV(const char* archiveName, const char* format, va_list args) = 0;
  // Error line written even while a break is pending (out of memory).
  void logErrorAlways(const char* format, ...);
  virtual void logErrorAlwaysV(const char* format, va_list args) = 0;
  // Counts an error without writing a line.
  virtual void countError() = 0;
  // A finished plain line for the log.
  virtual void logInfo(const char* text) = 0;
  virtual void alarm() {}

  // "Extracting %s" / "Skipping %s". False once a break is requested.
  virtual bool reportEntry(const char* name, bool skipping) = 0;
  virtual void showProgress(uint64 archiveTotal, uint64 archiveDone, uint64 entrySize, uint64 entryDone) = 0;
  // Called from inner loops; ends the run with 255 once a break is requested.
  virtual void poll() = 0;

  // kind: a PasswordKind. True when `out` is not empty.
  virtual bool askPassword(int kind, const char* name, char* out, int capacity) = 0;
  // `name` is a kNameSize buffer the prompt may change. True for OK.
  virtual bool askNextVolume(char* name) = 0;
  // Sets *answer to an OverwriteAnswer (for OverwriteRename, the new name
  // is in `name`, a kNameSize buffer); leaves it unchanged when no prompt
  // can be shown.
  virtual void askOverwrite(char* answer, char* name, uint64 size, uint32 dosTime, bool flag) = 0;
  // Retry/Cancel box after a failed write (warning icon). True for Retry.
  virtual bool askRetry(const char* text, const char* caption) = 0;

  // Called by ErrorHandler::exitWith just before the process ends.
  virtual void finish() = 0;
};

// The hooks in force. Until the shell (or a test) installs its own, a quiet
// default answers every prompt with Cancel and logs to standard error.
UiHooks& ui();
void setUiHooks(UiHooks* hooks);
