// The main flow: from process start to exit. runSfx reads the command line,
// sets "sfxname", loads the translation block and runs the start window;
// the window's handlers below read the script, run its passes, extract and
// clean up; runSfx then runs the Setup pass, removes the temporary folder
// and ends the process with the error handler's exit code.
#pragma once

#include "platform/defs.h"

class Frontend;

// The whole run on `window` (the front end of this build). Never returns.
[[noreturn]] void runSfx(Frontend& window);
// The same run for a given command line and module file (runSfx asks the
// system for both; tests run installer files that are not programs).
[[noreturn]] void runInstaller(Frontend& window, const char* commandLine, const char* modulePath);

// Step one of the run: the silent switch and the text after the program name
// of a command line, into sfx().
void parseCommandLine(const char* commandLine);
// The installer's own switches of commandTail into commandLine() and sfx()
// (called by parseCommandLine).
void readSwitches();
// Acts on the switches that end the run before the window (help, version,
// a switch in error, list) and reads a password given by file or input.
void runSwitches(Frontend& window);

// Start window handlers.
void onInit(Frontend& window);
void onInstall(Frontend& window);
void onCancel(Frontend& window);
void onBrowse(Frontend& window);

// Called by the error handler just before the process ends early.
void finish();
// Called by the core from its loops: ends the run once a break is requested.
void poll();
// Restarts poll's 100 ms grace period (for tests).
void resetPoll();

// Appends a line to the start window's log (the first one replaces the
// intro text); longer lines are cut at 1023 characters.
void appendLogLine(const char* text, bool error);

// The progress bar's position, 0 to 100: done of total (counts past 4 GiB
// scaled down together).
int percentOf(uint64 done, uint64 total);
// A signed 32-bit number with thousands separators, negative ones in
// parentheses (out: at least 20 bytes).
void formatNumber(int32_t value, char* out, char separator);
