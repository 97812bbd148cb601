// SfxShell: the installer's process-wide state, from process start to exit.
// The main flow, the script commands, the installer actions and the hooks
// the core calls all read and write this one record; nothing else of the
// shell keeps state between calls.
#pragma once

#include "platform/defs.h"

class Frontend;

// The passes over the script; each lets only its own commands act.
enum class ScriptPass {
  Display = 0,
  Interface = 1,
  Delete = 2,
  License = 3,
  Setup = 4,
  Presetup = 5,
  Shortcut = 6,
  Prepare = 7,
};

struct SfxShell {
  char modulePath[kNameSize];
  // The command line from the first space or '/' after the program name.
  char commandTail[kNameSize];
  // 0 interactive, 1 fully silent, 2 start without waiting for Install;
  // 3..9 act like 2 but keep the destination field enabled.
  int silentMode;
  bool silentSwitch;
  char* scriptText;  // owned; the archive comment with a terminating zero
  int scriptLength;  // above 0 when a script exists
  char* introText;   // owned; collected by Text
  char* licenseText; // owned; the License block
  bool tempMode;
  bool tempDeclined;
  // The folder TempMode made for this run (empty when none); the only
  // folder removeTempFolder deletes.
  char tempFolder[kNameSize];
  bool savePath;
  char scriptPath[kNameSize];
  bool overwriteAll;
  bool skipExisting;
  // The script has an Overwrite line: its answer holds in a silent run too.
  bool overwriteScripted;
  // 0 running, 1 break requested, 2 window closing or closed.
  int cancelState;
  int errorLineCount;
  bool extracting;
  bool closeMode;
  bool fatalWait;
  bool logStarted;
  char password[kPasswordSize];
  // Tick count when the start window opens, entries and bytes written: the
  // closing summary.
  uint32 startTicks;
  int filesDone;
  uint64 bytesDone;
  uint64 entryBytes;  // size of the entry being written
  Frontend* mainWindow;   // while the start window exists
  Frontend* ownerWindow;  // kept after the window is gone
};

// The one instance.
SfxShell& sfx();
// Frees what the record owns and sets every field to its initial value.
void resetSfxShell();
