/*
 * Records each report the core makes through UiHooks and answers its prompts from queues a test
 * fills beforehand. The constructor saves the hooks in force and installs this object, and the
 * destructor reinstalls the saved ones, so nested instances must be destroyed in reverse order of
 * creation. A Cancel answer from the password queue or a 'C' from the overwrite queue sets
 * breakRequested, which makes the next poll end the run.
 */
#include "recording_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/error_handler.h"
#include "platform/string_table.h"

namespace {

// A formatted line longer than 4095 characters is cut by vsnprintf.
std::string formatLine(const char* format, va_list args) {
  char line[4096];
  vsnprintf(line, sizeof(line), format, args);
  return line;
}

// Zero capacity writes nothing; otherwise the text is cut to capacity - 1 bytes and always
// terminated.
void copyText(char* out, size_t capacity, const std::string& text) {
  if (capacity == 0) return;
  size_t n = std::min(text.size(), capacity - 1);
  memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

RecordingHooks::RecordingHooks() : previous(&ui()) { setUiHooks(this); }

RecordingHooks::~RecordingHooks() { setUiHooks(previous); }

const char* RecordingHooks::loadText(int id) {
  auto it = textOverrides.find(id);
  const char* text = it != textOverrides.end() ? it->second.c_str() : builtinText(id);
  // Eight 256-byte buffers are used in turn, so up to eight returned texts stay valid at once and
  // a ninth call overwrites the first.
  char* buffer = textBuffers[nextBuffer];
  nextBuffer = (nextBuffer + 1) % 8;
  copyText(buffer, sizeof(textBuffers[0]), text);
  return buffer;
}

void RecordingHooks::logErrorV(const char*, const char* format, va_list args) {
  // While a break is requested, ordinary error lines are dropped; an empty format is never
  // recorded.
  if (breakRequested || *format == 0) return;
  errors.push_back(formatLine(format, args));
}

void RecordingHooks::logErrorAlwaysV(const char* format, va_list args) {
  if (*format == 0) return;
  errors.push_back(formatLine(format, args));
}

bool RecordingHooks::reportEntry(const char* name, bool skipping) {
  // The entry is recorded even during a break; false tells the caller to stop.
  entries.push_back({name, skipping});
  return !breakRequested;
}

void RecordingHooks::showProgress(uint64 archiveTotal, uint64 archiveDone, uint64 entrySize, uint64 entryDone) {
  progress.push_back({archiveTotal, archiveDone, entrySize, entryDone});
}

void RecordingHooks::poll() {
  pollCount++;
  if (breakRequested) {
    errorHandler().setErrorCode(UserBreak);
    errorHandler().exitWith(UserBreak);
  }
}

bool RecordingHooks::askPassword(int kind, const char* name, char* out, int capacity) {
  // Asked again after a wrong password: only a queued answer is given.
  if (kind == PasswordAgain && passwordAnswers.empty()) return false;
  passwordPrompts.push_back(name != nullptr ? name : "");
  // With an empty queue the default password answers, so only a queued nullopt cancels.
  std::optional<std::string> answer = password;
  if (!passwordAnswers.empty()) {
    answer = passwordAnswers.front();
    passwordAnswers.pop_front();
  }
  if (!answer) {
    breakRequested = true;
    copyText(out, size_t(capacity), "");
    return false;
  }
  copyText(out, size_t(capacity), *answer);
  // True only when a non-empty answer was copied.
  return capacity > 0 && out[0] != 0;
}

bool RecordingHooks::askNextVolume(char* name) {
  volumePrompts.push_back(name);
  if (nextVolumeAnswers.empty()) return false;
  std::optional<std::string> answer = nextVolumeAnswers.front();
  nextVolumeAnswers.pop_front();
  if (!answer) return false;
  // The name buffer is taken to hold kNameSize bytes.
  if (!answer->empty()) copyText(name, kNameSize, *answer);
  return true;
}

void RecordingHooks::askOverwrite(char* answer, char* name, uint64 size, uint32 dosTime, bool) {
  overwritePrompts.push_back({name, size, dosTime});
  if (overwriteAnswers.empty()) return;
  *answer = overwriteAnswers.front();
  overwriteAnswers.pop_front();
  if (*answer == 'R' && !renameNames.empty()) {
    copyText(name, kNameSize, renameNames.front());
    renameNames.pop_front();
  }
  if (*answer == 'C') breakRequested = true;
}

bool RecordingHooks::askRetry(const char* text, const char* caption) {
  retryPrompts.push_back({text, caption});
  if (retryAnswers.empty()) return false;
  bool retry = retryAnswers.front();
  retryAnswers.pop_front();
  return retry;
}

void RecordingHooks::finish() {
  finishCount++;
  if (!printOnFinish) return;
  fprintf(stderr, "finish\n");
  for (const std::string& line : errors) fprintf(stderr, "error: %s\n", line.c_str());
  fflush(stderr);
}
