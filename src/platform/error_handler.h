// ErrorHandler: the run's exit code, merged by severity, the standard file
// failure reports, the write retry prompt and exitWith, the one early end.
#pragma once

#include "platform/defs.h"

class ErrorHandler {
 public:
  void resetErrors() { exitCode = Ok; }
  // 1 and 255 replace only 0; 2 replaces 0 and 1; every other code replaces all.
  void setErrorCode(int code);
  int getExitCode() const { return exitCode; }

  // Never returns: merges the code, closeAll, the shell's finish, process end with `code`.
  [[noreturn]] void exitWith(int code);
  [[noreturn]] void memoryError();

  void openErrorMessage(const char* archiveName, const char* name);
  void createErrorMessage(const char* archiveName, const char* name);
  [[noreturn]] void closeError(const char* name);
  [[noreturn]] void readError(const char* archiveName, const char* name);
  [[noreturn]] void writeError(const char* archiveName, const char* name);
  [[noreturn]] void seekError(const char* name);
  // Retry/Cancel after a failed write; true for Retry. Keeps the OS last error.
  bool askRetryWrite(const char* name);

 private:
  int exitCode = Ok;
};

// The one process-wide instance.
ErrorHandler& errorHandler();
