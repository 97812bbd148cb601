// The installer shell's share of the OS seam: the process (command line,
// module path, environment, current and temporary folders), the per-user
// configuration store, special folders and shortcuts, starting and waiting
// for programs, deleting trees, message boxes and the terminal.
//
// Windows uses the real services (registry, ShellExecuteEx, shell links,
// MoveFileEx, MessageBox, the console). POSIX supplies
// equivalents of its own:
// - registry: the CurrentUser key "Software\<name>" is the text file
//   $XDG_CONFIG_HOME/<name>.conf (default ~/.config), one "name=value" line
//   per value, with '\', '=' and line ends escaped by a backslash. The only
//   LocalMachine value is ProgramFilesDir (below).
// - the program files folder: $XDG_DATA_HOME (default ~/.local/share), where
//   per-user programs of this desktop live.
// - special folders: Desktop is $XDG_DESKTOP_DIR (default ~/Desktop); the
//   Programs and Start menus are $XDG_DATA_HOME/applications; Startup is
//   $XDG_CONFIG_HOME/autostart.
// - shortcuts: a desktop entry ("<name>.desktop" in place of "<name>.lnk").
// - programs: an executable file is started with posix_spawn, its
//   parameters split like a command line; anything else (documents, folders)
//   is handed to xdg-open. Verbs have no equivalent and are ignored.
// - deleting at restart has no equivalent (a file in use can be deleted).
// - message boxes cannot be shown (kAnswerNone); the terminal asks instead.
//
// Paths are narrow text in the ANSI code page, as everywhere in the system.
#pragma once

#include "platform/defs.h"

namespace os {

// --- the process ---
// POSIX keeps the arguments to build a command line from them; Windows reads
// its own. Call first thing in main.
void setProcessArguments(int argc, char** argv);
// The command line: the program name (in double quotes when it was given
// so) and the arguments separated by spaces.
void getCommandLine(char* out, int size);
bool getModulePath(char* out, int size);
// The separator this system's paths use when the shell builds one.
char pathSeparator();
// True for the Windows build: its command-line conventions ('/' switches)
// and its wording apply.
bool isWindows();
// True when the module carries a dialog resource of that name (never on POSIX).
bool hasDialogResource(const char* name);
// A string of the module's string table; false when it has none (POSIX).
bool loadStringResource(int id, char* out, int size);
// The first character of the user's thousands separator.
char thousandsSeparator();

// --- environment and folders ---
// A value of none removes the variable.
bool setEnvironmentVariable(const char* name, const char* value);
bool getEnvironmentVariable(const char* name, char* out, int size);
// Copies `src` with every %NAME% of an existing variable replaced by its
// value; other text, unknown names included, stays as written. The result
// is cut to fit `size`.
void expandEnvironment(const char* src, char* out, int size);
// The temporary files folder, ending in a separator.
bool getTempFolder(char* out, int size);
// Makes a new folder in the temporary files folder, named `prefix` and
// random characters, that no one else can have prepared: the name did not
// exist before (nothing there is reused, a link included), the folder is
// made in one step, and on POSIX only the user may enter it (mode 0700).
// `out` receives its full path without a trailing separator. False when no
// such folder could be made; out is then empty.
bool createPrivateTempFolder(const char* prefix, char* out, int size);
bool getCurrentFolder(char* out, int size);
bool setCurrentFolder(const char* path);

// --- configuration store (the registry) ---
enum class ConfigRoot { LocalMachine, CurrentUser };
bool readConfigString(ConfigRoot root, const char* key, const char* name, char* out, int size);
bool writeConfigString(ConfigRoot root, const char* key, const char* name, const char* value);

// --- special folders and shortcuts ---
enum class SpecialFolder { Programs = 2, Startup = 7, StartMenu = 11, Desktop = 16 };
bool getSpecialFolder(SpecialFolder which, char* out, int size);
// Creates a shortcut file at `linkFile` (a name ending in ".lnk"); any of
// description, arguments, iconFile and workingFolder may be none.
bool createShortcutFile(const char* target, const char* linkFile, const char* description, const char* arguments,
                        const char* iconFile, const char* workingFolder);
// Tells the desktop that a folder's content has changed.
void notifyFolderChanged(const char* folder);

// --- programs ---
using ProcessHandle = intptr_t;
constexpr ProcessHandle kNoProcess = 0;
// Starts `file` with `parameters` (may be none) through the desktop's
// launcher; `verb` none for the default action. `errorDialogs` lets the
// launcher report failures itself. *process receives the new process, or
// kNoProcess when none can be waited for.
bool startProgram(const char* file, const char* parameters, const char* verb, bool errorDialogs,
                  ProcessHandle* process);
// True when `path` is a program the system starts by itself (POSIX: an
// executable file; Windows decides by the ".exe" extension instead: false).
bool isProgramFile(const char* path);
void waitForInputIdle(ProcessHandle process, uint32 milliseconds);
// True when the process has ended within the time.
bool waitForProcess(ProcessHandle process, uint32 milliseconds);
void closeProcess(ProcessHandle process);
void sleep(uint32 milliseconds);

// --- files ---
// Deletes a file or a folder with its whole content, without asking and
// without a recycle bin. Links (symbolic links, junctions) are removed,
// never followed.
bool deleteTree(const char* path);
bool moveFile(const char* from, const char* to);
bool deleteAtRestart(const char* path);
// True on Windows NT 4.0 (its recursive delete differs); the modules do not
// load there, so never in practice.
bool isNt4();

// --- the user ---
// A message box owned by the shell's window (MessageBoxType flags); returns
// a MessageBoxAnswer, kAnswerNone when no box can be shown.
int messageBox(const char* text, const char* caption, int type);
// Window messages of the thread: handle or drop one if any is waiting.
void dispatchOneMessage();
void dropOneMessage();

// The terminal: true when the user can be asked (input and output are a
// terminal, or an attached console on Windows).
bool hasTerminal();
// True when written output reaches someone: always on POSIX; on Windows
// when the module has standard handles or a console (a GUI module started
// from the desktop has neither).
bool hasOutput();
// True when standard output is a terminal (for a progress bar).
bool isTerminalOutput();
// Writes text as it is to standard output, or standard error. Standard
// output that is not a terminal (a file, a pipe) is written in blocks: the
// text waits in a buffer until it is full, until flushOutput, and at the
// latest before anything goes to standard error or a terminal, before a
// program starts and when the process ends, so that the order of all
// output stays as written.
void writeOutput(const char* text, bool toError);
// Writes what waits in that buffer. onlyIfDue: only when the oldest of it
// has waited kOutputDelay ms (a reader of a pipe still sees each line soon).
void flushOutput(bool onlyIfDue = false);
constexpr uint32 kOutputDelay = 100;
// The same for UTF-8 text (formatted texts reach beyond the ANSI code page):
// POSIX writes it as it is; Windows writes UTF-16 to a console and the ANSI
// form anywhere else.
void writeOutputUtf8(const char* text, bool toError);
// The width of the terminal in columns (80 when it cannot be told).
int terminalColumns();
// True when standard output is a terminal that understands ANSI character
// attributes (bold, underline). Windows consoles answer no.
bool terminalHasStyles();
// Reads one line from the terminal without its line end; without echo for
// passwords. False at the end of input or when a break was requested.
bool readTerminalLine(char* out, int size, bool echo);
// From now on the interrupt key (Ctrl+C) requests a break instead of ending
// the process; takeBreakRequest reports and clears such a request.
void watchBreakKey();
bool takeBreakRequest();

// Temporary files a program leaves only while it runs (a partly written
// archive, data spooled beside it) must not outlive it when it is ended by
// an interrupt (Ctrl+C), a termination request or its console closing. The
// paths (UTF-8) are prepared here in advance, so that removing them takes no
// allocation or conversion at that moment. An empty path clears its slot;
// the first call installs the handlers.
// POSIX: the handler of SIGINT, SIGTERM and SIGHUP unlinks the paths and the
// process then ends by the signal as it would have (signals ignored when the
// program started stay ignored).
// Windows: a file still open cannot be removed, so the console control
// handler only raises interruptRequested(); the program stops at its next
// read, cleans up as after any failure and returns. When the console is
// closing, the handler waits a few seconds for that.
constexpr int kInterruptPaths = 16;
void removeOnInterrupt(int slot, const char* utf8Path);
// True once an interrupt asked the program to stop (on POSIX the process has
// ended by then, so it stays false).
bool interruptRequested();

}  // namespace os
