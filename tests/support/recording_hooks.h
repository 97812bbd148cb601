// RecordingHooks: a UiHooks double for tests. It records what the core
// reports (error and info lines, entry reports, progress, prompts) and
// answers prompts from scripted values. Constructing one installs it with
// setUiHooks; destroying it puts the previous hooks back.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_hooks.h"

class RecordingHooks : public UiHooks {
 public:
  RecordingHooks();
  ~RecordingHooks() override;
  RecordingHooks(const RecordingHooks&) = delete;
  RecordingHooks& operator=(const RecordingHooks&) = delete;

  struct EntryReport {
    std::string name;
    bool skipping;
  };
  struct Progress {
    uint64 archiveTotal, archiveDone, entrySize, entryDone;
  };
  struct OverwritePrompt {
    std::string name;
    uint64 size;
    uint32 dosTime;
  };
  struct RetryPrompt {
    std::string text, caption;
  };

  // What was reported.
  std::vector<std::string> errors;  // logError and logErrorAlways lines, formatted
  std::vector<std::string> infos;   // logInfo lines
  std::vector<EntryReport> entries;
  std::vector<Progress> progress;
  int countedErrors = 0;  // countError calls
  int pollCount = 0;
  int finishCount = 0;
  std::vector<std::string> passwordPrompts;  // names shown
  std::vector<std::string> volumePrompts;    // names asked for
  std::vector<OverwritePrompt> overwritePrompts;
  std::vector<RetryPrompt> retryPrompts;

  // Scripted answers, taken from the front of each queue.
  // A password answer of nullopt is Cancel: empty output and a break request.
  // When the queue is empty, `password` is given.
  std::deque<std::optional<std::string>> passwordAnswers;
  std::string password;
  // nullopt is Cancel; a string is OK with that name (empty: name unchanged).
  // An empty queue answers Cancel.
  std::deque<std::optional<std::string>> nextVolumeAnswers;
  // 'Y', 'N', 'R' or 'C'; an 'R' takes the new name from renameNames. An
  // empty queue leaves the answer unchanged, as when no prompt can be shown.
  std::deque<char> overwriteAnswers;
  std::deque<std::string> renameNames;
  // true for Retry; an empty queue answers Cancel.
  std::deque<bool> retryAnswers;

  // Like the shell's break request: logError writes nothing, reportEntry
  // returns false, and poll ends the run with exit code 255.
  bool breakRequested = false;
  // Texts that replace the built-in ones, as a translation would.
  std::map<int, std::string> textOverrides;
  // A death test's parent cannot see the child's records: with this set,
  // finish writes "finish", then "error: <line>" for each error line, to
  // standard error, where EXPECT_EXIT can match them.
  bool printOnFinish = false;

  const char* loadText(int id) override;
  void logErrorV(const char* archiveName, const char* format, va_list args) override;
  void logErrorAlwaysV(const char* format, va_list args) override;
  void countError() override { countedErrors++; }
  void logInfo(const char* text) override { infos.push_back(text); }
  bool reportEntry(const char* name, bool skipping) override;
  void showProgress(uint64 archiveTotal, uint64 archiveDone, uint64 entrySize, uint64 entryDone) override;
  void poll() override;
  bool askPassword(int kind, const char* name, char* out, int capacity) override;
  bool askNextVolume(char* name) override;
  void askOverwrite(char* answer, char* name, uint64 size, uint32 dosTime, bool flag) override;
  bool askRetry(const char* text, const char* caption) override;
  void finish() override;

 private:
  UiHooks* previous;
  char textBuffers[8][256];
  int nextBuffer = 0;
};
