// The process-wide ErrorHandler: exit code merging, file failure reports,
// the write retry prompt and the early end of the run.
#include "platform/error_handler.h"

#include "os/os.h"
#include "platform/file.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"

namespace {

// Puts `name` in place of the first "%s" of a message text. The text may
// come from a translation, so it is never used as a printf format: other
// '%' sequences stay as they are ("%%" gives '%'), and a text without "%s"
// simply does not show the name. The result is cut to fit `size`.
void insertName(char* out, size_t size, const char* text, const char* name) {
  size_t pos = 0;
  bool nameDone = false;
  auto put = [&](char c) {
    if (pos + 1 < size) out[pos++] = c;
  };
  for (const char* p = text; *p != 0; p++) {
    if (p[0] == '%' && p[1] == 's' && !nameDone) {
      for (const char* n = name != nullptr ? name : ""; *n != 0; n++) put(*n);
      nameDone = true;
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      p++;
    } else {
      put(*p);
    }
  }
  out[pos] = 0;
}

// Logs string `id` with the name inserted; an empty text logs nothing.
void report(const char* archiveName, int id, const char* name) {
  char text[4096];
  insertName(text, sizeof(text), ui().loadText(id), name);
  if (text[0] != 0) ui().logError(archiveName, "%s", text);
}

bool gExiting = false;

}  // namespace

ErrorHandler& errorHandler() {
  static ErrorHandler instance;
  return instance;
}

void ErrorHandler::setErrorCode(int code) {
  switch (code) {
    case Warning:
    case UserBreak:
      if (exitCode == Ok) exitCode = code;
      break;
    case Fatal:
      if (exitCode == Ok || exitCode == Warning) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
}

void ErrorHandler::exitWith(int code) {
  setErrorCode(code);
  // A failure met while the shell's finish hook runs must not start the
  // clean-up again; the process simply ends with the first code.
  if (!gExiting) {
    gExiting = true;
    File::closeAll();
    ui().finish();
  }
  os::exitProcess(code);
}

void ErrorHandler::memoryError() {
  const char* text = ui().loadText(kTextNoMemory);
  if (*text != 0) ui().logErrorAlways("%s", text);
  exitWith(NoMemory);
}

void ErrorHandler::openErrorMessage(const char* archiveName, const char* name) {
  report(archiveName, kTextCannotOpen, name);
}

void ErrorHandler::createErrorMessage(const char* archiveName, const char* name) {
  report(archiveName, kTextCannotCreate, name);
}

void ErrorHandler::closeError(const char* name) {
  report(nullptr, kTextCloseError, name);
  exitWith(Fatal);
}

void ErrorHandler::readError(const char* archiveName, const char* name) {
  report(archiveName, kTextReadError, name);
  exitWith(Fatal);
}

void ErrorHandler::writeError(const char* archiveName, const char* name) {
  report(archiveName, kTextWriteError, name);
  exitWith(WriteFailed);
}

void ErrorHandler::seekError(const char* name) {
  report(nullptr, 516, name);
  exitWith(Fatal);
}

bool ErrorHandler::askRetryWrite(const char* name) {
  char text[1280];
  insertName(text, sizeof(text), ui().loadText(kTextWriteError), name);
  uint32 saved = os::lastError();
  bool retry = ui().askRetry(text, ui().loadText(kTextError));
  os::setLastError(saved);
  return retry;
}
