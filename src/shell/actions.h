// The installer actions behind the script commands that touch the system:
// the destination (Path, SavePath), the temporary folder (TempMode),
// programs run before and after the extraction (Presetup, Setup), deletions
// (Delete) and shortcuts (Shortcut). Paths are narrow text of at most 1023
// characters. Failures are silent: an action that cannot be done is skipped
// and the run goes on.
#pragma once

#include "platform/defs.h"

class Frontend;

// Where the script's saved destinations live (per user).
extern const char kSavedDestinationsKey[];

// Path: the default destination from the script's value, or the saved one.
void applyPath(Frontend* window, const char* value);
// The registry value name of a Path text: ':', '\' and '/' become '%'.
void savedDestinationName(const char* scriptPath, char* out, int size);
// Remembers `destination` under the script's Path (only with SavePath).
void saveDestination(const char* destination);

// TempMode in the Interface pass: asks the question (value "question,title"
// or "question@title"; p1, p2 its parameters), then makes a new private
// folder in the temporary files folder (sfx().tempFolder) and makes it the
// destination. A declined question makes no folder.
void prepareTempFolder(Frontend* window, const char* value, const char* p1, const char* p2);
// Splits a TempMode value into its question and title.
void splitTempQuestion(const char* value, const char* p1, const char* p2, char* question, char* title, int size);
// Removes the folder prepareTempFolder made, with its content, at the end of
// the run; links inside it are removed, never followed.
void removeTempFolder();

// Starts the program of a Setup or Presetup line. `command` (a buffer of
// `size` bytes) is changed in place: the module's own arguments are
// appended. With `wait` the run waits for the program to end.
void runProgram(char* command, int size, bool wait);

// How runProgram understands a command line (used by runProgram and tests).
struct ProgramCommand {
  char program[kNameSize];
  char parameters[kNameSize * 4];
  const char* verb;  // "Install" for .inf files, else none
};
void parseProgramCommand(char* command, ProgramCommand& out);

// Delete: removes what matches `mask` in the destination (the current
// folder). Only names inside the destination are accepted.
void deleteMatching(const char* mask);
// True when a Delete mask stays inside the folder it is applied to.
bool isSafeDeleteMask(const char* mask);

// Shortcut=kind,target,subfolder,description,name,icon.
void createShortcut(const char* kind, const char* target, const char* subfolder, const char* description,
                    const char* name, const char* icon);
// How createShortcut understands its parameters, without touching the system.
struct ShortcutPlan {
  char target[kNameSize];
  char arguments[kNameSize];
  char linkFolder[kNameSize];
  char linkFile[kNameSize];
};
bool planShortcut(const char* kind, const char* target, const char* subfolder, const char* name, ShortcutPlan& out);
bool createLink(const char* target, const char* linkFile, const char* description, const char* arguments,
                const char* iconFile);
