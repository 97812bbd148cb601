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

// silentMode: the /s switch or the script's Silent command. A script's
// Silent=3..9 acts like SilentStart but keeps the destination field enabled.
enum SilentMode : int {
  SilentOff = 0,    // interactive
  SilentFull = 1,   // no window, no questions
  SilentStart = 2,  // starts without waiting for Install; destination fixed
};

// cancelState.
enum CancelState : int {
  CancelNone = 0,
  CancelRequested = 1,  // a break was asked for; extraction stops at the next check
  CancelClosing = 2,    // the window is closing or closed
};

struct SfxShell {
  char modulePath[kNameSize];
  // The command line from the first space or '/' after the program name.
  char commandTail[kNameSize];
  int silentMode;  // a SilentMode, or 3..9
  bool silentSwitch;
  char* scriptText;   // owned; the archive comment with a terminating zero
  int scriptLength;   // above 0 when a script exists
  char* introText;    // owned; collected by Text
  char* licenseText;  // owned; the License block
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
  int cancelState;  // a CancelState
  int errorLineCount;
  bool extracting;
  bool closeMode;
  // The archive cannot be opened, or its header password was not given:
  // nothing is asked or extracted, and the window offers only Close.
  bool refused;
  // The extraction succeeded and the window stays to say so; Close (or
  // Cancel) then ends the run as a success.
  bool completed;
  bool fatalWait;
  bool logStarted;
  char password[kPasswordSize];
  // The entry left undecoded because its password was wrong and no other
  // was given (empty when none): the end of the run says so.
  char wrongPasswordEntry[kNameSize];
  // Tick count when the start window opens, entries and bytes written: the
  // closing summary.
  uint32 startTicks;
  int filesDone;
  // Entries whose extraction has ended, and whether the one reported last
  // is still under way: what a stopped run leaves behind.
  int filesFinished;
  bool entryUnderWay;
  // Where the installation goes, once Install has entered the folder.
  char destination[kNameSize];
  uint64 bytesDone;
  uint64 entryBytes;  // size of the entry being written
  // The progress bar follows unpacked bytes: the sizes of all entries
  // (0 when unknown; the bar then follows the archive position) and of the
  // entries before the current one, written or not.
  uint64 unpackedTotal;
  uint64 unpackedBefore;
  Frontend* mainWindow;   // while the start window exists
  Frontend* ownerWindow;  // kept after the window is gone
};

// The one instance.
SfxShell& sfx();
// Frees what the record owns and sets every field to its initial value.
void resetSfxShell();
