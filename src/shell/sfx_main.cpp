// The main flow and the start window's handlers. Everything runs on one
// thread: the handlers run inside the front end's modal loop, and long work
// keeps the window alive only through the hooks (reportEntry, showProgress,
// poll), each of which handles at most one pending message.
#include "shell/sfx_main.h"

#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "archive/block_headers.h"
#include "archive/volume.h"
#include "crypt/decryptor.h"
#include "extract/extract_driver.h"
#include "extract/extract_options.h"
#include "extract/sub_data.h"
#include "os/os.h"
#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "shell/actions.h"
#include "shell/command_line.h"
#include "shell/frontend.h"
#include "shell/script.h"
#include "shell/sfx_shell.h"
#include "shell/shell_hooks.h"
#include "shell/terminal_frontend.h"
#include "shell/translation.h"

namespace {

bool gPollStarted = false;
uint32 gPollStart = 0;

void copyCut(const char* src, char* out, size_t size) {
  size_t n = strlen(src);
  if (n > size - 1) n = size - 1;
  memmove(out, src, n);
  out[n] = 0;
}

// Reads the archive comment of the module into scriptText.
void readScript() {
  SfxShell& s = sfx();
  errorHandler().resetErrors();
  Archive archive;
  if (!archive.openArchive(s.modulePath, nullptr)) return;
  Array<byte> comment;
  if (!readComment(archive, comment) || comment.size() == 0) return;
  s.scriptText = static_cast<char*>(heapAlloc(comment.size() + 1));
  memcpy(s.scriptText, comment.data(), comment.size());
  s.scriptText[comment.size()] = 0;
  s.scriptLength = static_cast<int>(comment.size());
}

// Hooks that keep a look-ahead over the headers out of sight: nothing is
// logged. The header password is asked as the extraction would ask it (and
// kept for it), and an end of the run still reaches the shell.
class QuietHooks : public UiHooks {
 public:
  explicit QuietHooks(UiHooks& shellHooks) : shell(shellHooks) {}
  const char* loadText(int id) override { return shell.loadText(id); }
  void logErrorV(const char*, const char*, va_list) override {}
  void logErrorAlwaysV(const char*, va_list) override {}
  void countError() override {}
  void logInfo(const char*) override {}
  bool reportEntry(const char*, bool) override { return true; }
  void showProgress(uint64, uint64, uint64, uint64) override {}
  void poll() override {}
  bool askPassword(int kind, const char* name, char* out, int capacity) override {
    return shell.askPassword(kind, name, out, capacity);
  }
  bool askNextVolume(char*) override { return false; }
  void askOverwrite(char* answer, char*, uint64, uint32, bool) override { *answer = OverwriteCancel; }
  bool askRetry(const char*, const char*) override { return false; }
  void finish() override { shell.finish(); }

 private:
  UiHooks& shell;
};

// The unpacked size of every entry, read from the headers before the
// extraction so that the bar can follow unpacked bytes: packed sizes say
// little about the work left (a few well-packed large files after many
// small ones). A volume set is followed through the volumes next to the
// module; an entry split across volumes counts once, in its first part.
// 0 when unknown (a later volume is not there yet): the bar then follows
// the position in the archive and is filled when the run succeeds.
uint64 unpackedTotal() {
  SfxShell& s = sfx();
  UiHooks& shell = ui();
  QuietHooks quiet(shell);
  setUiHooks(&quiet);
  char password[kPasswordSize];
  copyCut(s.password, password, sizeof(password));
  char name[kNameSize];
  copyCut(s.modulePath, name, sizeof(name));
  uint64 total = 0;
  for (bool more = true; more;) {
    more = false;
    Archive arc(password);
    if (!arc.open(name, nullptr) || !arc.isArchive(true) || !arc.isOpen()) {
      total = 0;
      break;
    }
    bool ended = false, last = true;
    while (arc.readHeader() > 0) {
      if (arc.currentType == FileBlock && (arc.fileHeader.flags & FileContinuedBefore) == 0)
        total += arc.fileHeader.fullUnpackedSize;
      if (arc.currentType == EndBlock) {
        ended = true;
        last = (arc.endHeader.flags & EndNextVolume) == 0;
      }
      arc.seekToNext();
    }
    if (!arc.isVolume) break;
    if (!ended) {
      // A volume cut short: where the set goes on is not known.
      total = 0;
      break;
    }
    if (last) break;
    // The next volume by the set's own numbering, or by extension
    // numbering, as the extraction looks for it.
    char next[kNameSize];
    copyCut(name, next, sizeof(next));
    bool numbered = nextVolumeName(next, (arc.mainHeader.flags & MainNameNumbering) == 0);
    if (!numbered || !fileExists(next, nullptr)) {
      copyCut(name, next, sizeof(next));
      numbered = nextVolumeName(next, true) && fileExists(next, nullptr);
    }
    if (!numbered) {
      total = 0;
      break;
    }
    copyCut(next, name, sizeof(name));
    more = true;
  }
  os::wipeMemory(password, sizeof(password));
  setUiHooks(&shell);
  return total;
}

void extract() {
  SfxShell& s = sfx();
  s.unpackedBefore = 0;
  s.unpackedTotal = s.ownerWindow != nullptr && s.ownerWindow->showsProgress() ? unpackedTotal() : 0;
  errorHandler().resetErrors();
  ExtractOptions options;
  options.command = commandLine().test ? 'T' : 'X';
  options.fileMasks.addString("*");
  options.archiveNames.addString(s.modulePath);
  options.restoreSecurity = true;
  ExtractDriver driver;
  driver.extractAll(options);
  os::wipeMemory(options.password, sizeof(options.password));
  // The last entry ended with the extraction, unless a break stopped it.
  if (s.entryUnderWay && s.cancelState == CancelNone) s.filesFinished++;
  s.entryUnderWay = false;
}

// Times a wrong header password is asked again before the run gives up.
constexpr int kHeaderPasswordTries = 5;

enum class ArchiveCheck { Opens, CannotOpen, WrongPassword };

// Opens the module's archive as the extraction will, before the script is
// read or anything is asked, with nothing logged. With encrypted headers
// this is where the password is asked: the first header decodes only with
// the right one, so a wrong one is known at once and asked again, and no
// extraction ever starts with it.
ArchiveCheck openAtStart() {
  SfxShell& s = sfx();
  UiHooks& shell = ui();
  for (int tries = 1;; tries++) {
    QuietHooks quiet(shell);
    setUiHooks(&quiet);
    bool opens = false, encrypted = false;
    {
      Archive arc;
      // The password comes from the shell (asked, or given by a switch);
      // a Cancel in its prompt ends the run as a break.
      if (arc.open(s.modulePath, nullptr) && arc.isArchive(true) && arc.isOpen())
        opens = !(arc.headersEncrypted && arc.brokenHeader);
      encrypted = arc.headersEncrypted;
    }
    setUiHooks(&shell);
    if (opens) return ArchiveCheck::Opens;
    if (!encrypted) return ArchiveCheck::CannotOpen;
    char again[kPasswordSize];
    bool given = tries < kHeaderPasswordTries && shell.askPassword(PasswordAgain, s.modulePath, again, sizeof(again));
    os::wipeMemory(again, sizeof(again));
    if (!given) return ArchiveCheck::WrongPassword;
  }
}

// An archive that cannot be used is refused before anything is asked or
// written: the log says why, and the window offers only Close.
void refuse(Frontend& window) {
  SfxShell& s = sfx();
  s.refused = true;
  s.closeMode = true;
  window.enableControl(kDestinationField, false);
  window.enableControl(kBrowseButton, false);
  window.enableControl(kCancelButton, false);
  window.setInstallText(ui().loadText(kTextClose));
}

// Whether the person at the window can give another destination after one
// that cannot be made: not in a silent run, nor where the script fixed it.
bool canChooseAgain() {
  SfxShell& s = sfx();
  return s.silentMode != SilentFull && s.silentMode != SilentStart && !s.tempMode;
}

// A break during the extraction stops the installation midway, so a person
// is asked first; a silent run stops at once, and so does a run where the
// question finds nobody to answer it.
bool confirmStop(Frontend& window) {
  if (sfx().silentMode == SilentFull) return true;
  char text[512], caption[128];
  copyCut(ui().loadText(kTextStopInstallation), text, sizeof(text));
  dialogText("STARTDLG", "Cancel", caption, sizeof(caption));
  return window.messageBox(text, caption, kBoxYesNo | kBoxIconQuestion) != kAnswerNo;
}

// After a break during the extraction the files written so far stay where
// they are: the log says how many, and where.
void logWhatIsLeft() {
  SfxShell& s = sfx();
  char files[24], shown[kNameSize], line[kNameSize + 512];
  snprintf(files, sizeof(files), "%d", s.filesFinished);
  copyCut(s.destination, shown, sizeof(shown));
  if (!os::isWindows()) {
    for (char* c = shown; *c != 0; c++)
      if (*c == '\\') *c = '/';
  }
  snprintf(line, sizeof(line), ui().loadText(kTextCancelledSoFar), files, shown);
  appendLogLine(line, true);
}

// Once extraction has ended no password is needed any more: the shell's
// copy and the key cache are wiped before Setup runs.
void forgetPassword() {
  os::wipeMemory(sfx().password, sizeof(sfx().password));
  clearKeyCache();
}

// A message for the person or the log that started the run: standard
// output or error when there is one, a message box otherwise (a Windows
// module started from the desktop).
void tell(const char* text, bool error) {
  if (os::hasOutput()) {
    os::writeOutput(text, error);
  } else {
    os::messageBox(text, ui().loadText(error ? kTextError : kTextInformation),
                   error ? kBoxIconExclamation | kBoxOk : kBoxOk);
  }
}

[[noreturn]] void endEarly(int code) {
  releaseTranslation();
  os::exitProcess(code);
}

// True when the script has a Setup line: the command line's other text is
// then meant for that program.
bool scriptHasSetup() {
  const char* pos = sfx().scriptText;
  char* name = static_cast<char*>(heapAlloc(kScriptBufferSize));
  bool found = false;
  while (!found && (pos = readLine(pos, name, nullptr, nullptr)) != nullptr) {
    char* end = strchr(name, '=');
    if (end != nullptr) *end = 0;
    found = compareNoCase(name, "Setup") == 0;
  }
  heapFree(name);
  return found;
}

// The password of an unattended run: the first line of a file or of the
// standard input, never the command line itself.
void readPasswordSwitch() {
  SfxShell& s = sfx();
  CommandLine& line = commandLine();
  if (line.passwordFile[0] != 0) {
    File f;
    char text[kPasswordSize + 2] = "";
    int n = f.open(line.passwordFile, nullptr) ? f.read(text, kPasswordSize + 1) : -1;
    if (n < 0) {
      char message[kNameSize + 256];
      snprintf(message, sizeof(message), ui().loadText(kTextCannotOpen), line.passwordFile);
      appendText(message, "\n", sizeof(message));
      tell(message, true);
      endEarly(OpenFailed);
    }
    text[n < 0 ? 0 : n] = 0;
    text[strcspn(text, "\r\n")] = 0;
    copyCut(text, s.password, sizeof(s.password));
    os::wipeMemory(text, sizeof(text));
  } else if (line.passwordStdin) {
    char text[kPasswordSize];
    if (os::readTerminalLine(text, sizeof(text), false)) copyCut(text, s.password, sizeof(s.password));
    os::wipeMemory(text, sizeof(text));
  }
}

// After a successful extraction an interactive window stays to say it has
// finished, unless a Setup program takes over or the run is silent (a
// script's Silent= or /s asks for the window to close at once); a temporary
// folder is removed as the run ends, so nothing is left to show there.
bool waitsForClose(Frontend& window) {
  SfxShell& s = sfx();
  if (s.silentMode != SilentOff || s.tempMode || !window.waitsWhenCompleted()) return false;
  return s.scriptText == nullptr || !scriptHasSetup();
}

// The completed state: the log says where the files are and Install
// becomes Close.
void showCompleted(Frontend& window, const char* destination) {
  SfxShell& s = sfx();
  s.closeMode = true;
  s.completed = true;
  char text[kNameSize + 256];
  snprintf(text, sizeof(text), ui().loadText(kTextComplete), destination);
  for (char* line = text; line != nullptr;) {
    char* end = strchr(line, '\n');
    if (end != nullptr) *end = 0;
    appendLogLine(line, false);
    line = end != nullptr ? end + 1 : nullptr;
  }
  window.setInstallText(ui().loadText(kTextClose));
}

// Lists the entries (size, packed size, date, name) and the script.
[[noreturn]] void listEntries(Frontend& window) {
  SfxShell& s = sfx();
  s.ownerWindow = &window;
  errorHandler().resetErrors();
  ExtractOptions options;
  copyCut(s.password, options.password, sizeof(options.password));
  Archive arc(options.password);
  if (!arc.openArchive(s.modulePath, nullptr)) {
    errorHandler().setErrorCode(Fatal);
    endEarly(errorHandler().getExitCode());
  }
  char line[kNameSize + 128];
  tell("        Size       Packed  Date              Name\n", false);
  uint64 total = 0;
  int count = 0;
  while (arc.readHeader() > 0) {
    if (arc.currentType == FileBlock && (arc.fileHeader.flags & FileContinuedBefore) == 0) {
      FileHeader& h = arc.fileHeader;
      oemToAnsi(h.name, h.name);
      uint32 t = h.fileTime;
      snprintf(line, sizeof(line), "%12llu %12llu  %04u-%02u-%02u %02u:%02u  %s%s\n",
               static_cast<unsigned long long>(h.fullUnpackedSize), static_cast<unsigned long long>(h.fullPackSize),
               (t >> 25) + 1980, (t >> 21) & 15, (t >> 16) & 31, (t >> 11) & 31, (t >> 5) & 63, h.name,
               isDirectory(h) ? "\\" : "");
      if (os::pathSeparator() == '/') {
        for (char* c = line; *c != 0; c++)
          if (*c == '\\') *c = '/';
      }
      tell(line, false);
      total += h.fullUnpackedSize;
      count++;
    }
    arc.seekToNext();
  }
  snprintf(line, sizeof(line), "%12llu %d\n", static_cast<unsigned long long>(total), count);
  tell(line, false);
  if (s.scriptText != nullptr) {
    tell("\n", false);
    tell(s.scriptText, false);
    tell("\n", false);
  }
  endEarly(errorHandler().getExitCode());
}

}  // namespace

void runSwitches(Frontend& window) {
  SfxShell& s = sfx();
  CommandLine& line = commandLine();
  bool windows = os::isWindows();
  if (line.help) {
    tell(usageText(windows), false);
    endEarly(Ok);
  }
  if (line.version) {
    tell(kVersionText, false);
    endEarly(Ok);
  }
  if (line.badSwitch[0] != 0 || line.foreignCount > 0) {
    // Text that is not ours is for the Setup program; without one it is a
    // mistake that must not start an installation.
    if (line.badSwitch[0] == 0) readScript();
    if (line.badSwitch[0] != 0 || !scriptHasSetup()) {
      char message[2048];
      snprintf(message, sizeof(message), ui().loadText(kTextUnknownSwitch),
               line.badSwitch[0] != 0 ? line.badSwitch : line.firstForeign);
      appendText(message, "\n", sizeof(message));
      appendText(message, usageText(windows), sizeof(message));
      tell(message, true);
      endEarly(Fatal);
    }
    heapFree(s.scriptText);
    s.scriptText = nullptr;
    s.scriptLength = 0;
  }
  readPasswordSwitch();
  if (line.list) {
    readScript();
    listEntries(window);
  }
  if (line.test) {
    // Every entry decoded and checked, nothing written; the log and the
    // prompts (a password) go through the front end when it has output.
    s.ownerWindow = os::hasOutput() ? &window : nullptr;
    extract();
    forgetPassword();
    int code = errorHandler().getExitCode();
    char text[256];
    snprintf(text, sizeof(text), "%s (%d)\n", ui().loadText(code == 0 ? kTextInformation : kTextError), code);
    tell(text, code != 0);
    endEarly(code);
  }
}

void parseCommandLine(const char* commandLine) {
  SfxShell& s = sfx();
  s.commandTail[0] = 0;
  const char* p = commandLine;
  if (*p == '"') {
    p = strchr(p + 1, '"');
    if (p == nullptr) {  // the program name never ends: no tail
      readSwitches();
      return;
    }
  }
  const char* tail = strpbrk(p, " /");
  if (tail == nullptr) {
    readSwitches();
    return;
  }
  copyCut(tail, s.commandTail, sizeof(s.commandTail));

  int quotes = 0;
  for (int i = 0; s.commandTail[i] != 0; i++) {
    char c = s.commandTail[i];
    if (c == '"') {
      quotes++;
      continue;
    }
    if (quotes % 2 != 0) continue;
    bool switchStart = c == '/' || (c == '-' && (i == 0 || s.commandTail[i - 1] == ' '));
    if (!switchStart) continue;
    char letter = s.commandTail[i + 1], after = letter != 0 ? s.commandTail[i + 2] : 0;
    if ((letter == 's' || letter == 'S') && (after == 0 || after == ' ')) {
      s.silentMode = SilentFull;
      s.silentSwitch = true;
      break;
    }
  }
  if (strspn(s.commandTail, " ") == strlen(s.commandTail)) s.commandTail[0] = 0;
  readSwitches();
}

void readSwitches() {
  SfxShell& s = sfx();
  CommandLine& line = commandLine();
  bool windows = os::isWindows();
  parseSwitches(s.commandTail, windows, &line);
  // On Windows the silent switch is found as it always was (a '/s' even
  // inside a word). On Linux only a word of its own is the switch, so that a
  // path such as --target /srv/s does not make the run silent.
  if (!windows) {
    s.silentMode = line.silent ? SilentFull : SilentOff;
    s.silentSwitch = line.silent;
  }
  if (line.overwrite == OverwriteSwitch::All) s.overwriteAll = true;
  if (line.overwrite == OverwriteSwitch::Skip) s.skipExisting = true;
}

void runSfx(Frontend& window) {
  char commandLine[kNameSize * 8], modulePath[kNameSize];
  os::getCommandLine(commandLine, sizeof(commandLine));
  os::getModulePath(modulePath, sizeof(modulePath));
  runInstaller(window, commandLine, modulePath);
}

void runInstaller(Frontend& window, const char* commandLine, const char* modulePath) {
  SfxShell& s = sfx();
  initLeadByteTable();
  parseCommandLine(commandLine);
  copyCut(modulePath, s.modulePath, sizeof(s.modulePath));
  os::setEnvironmentVariable("sfxname", s.modulePath);
  loadTranslation(s.modulePath);

  setUiHooks(&shellHooks());
  runSwitches(window);
  s.startTicks = os::tickCount();
  window.runModal();
  s.mainWindow = nullptr;

  if (s.cancelState == CancelNone && s.errorLineCount == 0) runScript(nullptr, s.scriptText, ScriptPass::Setup);
  if (s.tempMode) removeTempFolder();

  forgetPassword();
  heapFree(s.scriptText);
  s.scriptText = nullptr;

  ErrorHandler& errors = errorHandler();
  if (errors.getExitCode() == 0 && s.cancelState != CancelNone) errors.setErrorCode(UserBreak);
  s.cancelState = CancelClosing;
  int code = errors.getExitCode();
  window.runEnded(code);
  releaseTranslation();
  os::exitProcess(code);
}

void onInit(Frontend& window) {
  SfxShell& s = sfx();
  s.mainWindow = s.ownerWindow = &window;
  char folder[kNameSize];
  os::getCurrentFolder(folder, sizeof(folder));
  window.setDestination(folder);

  s.logStarted = false;
  switch (openAtStart()) {
    case ArchiveCheck::Opens:
      readScript();
      break;
    case ArchiveCheck::CannotOpen:
      // The reader says what it found; nothing can be extracted, which
      // the run's exit code has always said with a warning.
      readScript();
      errorHandler().setErrorCode(Warning);
      refuse(window);
      return;
    case ArchiveCheck::WrongPassword:
      errorHandler().resetErrors();
      ui().logError(s.modulePath, ui().loadText(kTextWrongPassword), s.modulePath);
      errorHandler().setErrorCode(Corrupt);
      refuse(window);
      return;
  }
  if (s.scriptLength > 0) runScript(&window, s.scriptText, ScriptPass::Prepare);

  if (!s.logStarted) {
    char intro[2048] = "";
    // The window's help text names its buttons; elsewhere the terminal
    // dialogue has its own.
    for (int id = os::isWindows() ? kTextWindowHelpFirst : kTextTerminalHelp;
         id <= (os::isWindows() ? kTextWindowHelpLast : kTextTerminalHelp); id++) {
      size_t n = strlen(intro);
      snprintf(intro + n, sizeof(intro) - n, " %s", ui().loadText(id));
    }
    if (s.silentMode == SilentOff) window.showText(intro);
  }

  if (s.scriptLength > 0) {
    runScript(&window, s.scriptText, ScriptPass::Display);
    if (s.introText != nullptr && s.silentMode == SilentOff) window.showText(s.introText);
    heapFree(s.introText);
    s.introText = nullptr;
    if (s.silentMode != SilentFull && window.licensePrompt() == 0) {
      s.cancelState = CancelRequested;
      window.endWindow(1);
      return;
    }
    runScript(&window, s.scriptText, ScriptPass::Interface);
  }

  // A destination on the command line wins over Path= and the saved one;
  // a relative one is taken from the current folder.
  const char* wanted = commandLine().destination;
  if (wanted[0] != 0) {
    char full[kNameSize];
    if (!os::getFullPathNameA(wanted, full, sizeof(full))) copyCut(wanted, full, sizeof(full));
    window.setDestination(full);
  }

  if (s.silentMode == SilentStart) window.enableControl(kDestinationField, false);
  if (s.tempMode) {
    window.enableControl(kBrowseButton, false);
    window.enableControl(kDestinationField, false);
  }
  if (s.silentMode != SilentOff && s.cancelState == CancelNone) {
    if (s.silentMode == SilentFull) onInstall(window);
    else window.postInstall();
  }
}

void onInstall(Frontend& window) {
  SfxShell& s = sfx();
  char destination[kNameSize];
  window.getDestination(destination, sizeof(destination));
  if (s.closeMode) {
    if (s.fatalWait) s.cancelState = CancelClosing;
    window.endWindow(1);
    return;
  }
  char folders[kNameSize];
  copyText(folders, destination, sizeof(folders));
  // Folders are made at '\'; the POSIX seam reads '\' as '/'.
  if (os::pathSeparator() == '/') slashesToBackslashes(folders);
  createPath(folders, nullptr, false);
  if (!os::setCurrentFolder(destination)) {
    char message[kNameSize + 512];
    if (canChooseAgain()) {
      // Back to the start window: the person chooses another folder.
      snprintf(message, sizeof(message), ui().loadText(kTextCannotCreateDestination), destination);
      window.messageBox(message, ui().loadText(kTextError), kBoxIconExclamation | kBoxOk);
      window.focusControl(kDestinationField);
      return;
    }
    snprintf(message, sizeof(message), "\"%s\"\n%s", destination, ui().loadText(kTextFolderNotAccessible));
    errorHandler().setErrorCode(Warning);
    window.messageBox(message, ui().loadText(kTextError), kBoxIconExclamation | kBoxOk);
    s.errorLineCount++;
    window.endWindow(0);
    return;
  }

  if (s.errorLineCount == 0) window.clearText();
  saveDestination(destination);
  copyCut(destination, s.destination, sizeof(s.destination));
  s.extracting = true;
  window.enableControl(kBrowseButton, false);
  window.enableControl(kDestinationField, false);
  window.enableControl(kInstallButton, false);

  runScript(&window, s.scriptText, ScriptPass::Presetup);
  runScript(&window, s.scriptText, ScriptPass::Delete);
  extract();
  forgetPassword();
  // A stopped installation makes no shortcuts to what it did not finish.
  bool stopped = s.cancelState != CancelNone;
  if (stopped) logWhatIsLeft();
  else runScript(&window, s.scriptText, ScriptPass::Shortcut);
  window.enableControl(kInstallButton, true);
  s.extracting = false;

  if (s.errorLineCount > 0) {
    s.closeMode = true;
    window.setInstallText(ui().loadText(kTextClose));
    int code = errorHandler().getExitCode();
    int id = code == CreateFailed ? kTextCannotCreateFiles
             : code == Corrupt    ? kTextFilesCorrupt
                                  : kTextErrorsEncountered;
    // loadText's buffers rotate: take the caption after the text is copied.
    char text[kNameSize + 1024];
    if (code == Corrupt && s.wrongPasswordEntry[0] != 0)
      snprintf(text, sizeof(text), ui().loadText(kTextWrongPassword), s.wrongPasswordEntry);
    else copyCut(ui().loadText(id), text, sizeof(text));
    window.messageBox(text, ui().loadText(kTextError), kBoxIconExclamation | kBoxOk);
  } else if (stopped) {
    // The log says what was left behind; Close ends the run as cancelled.
    s.closeMode = true;
    window.setInstallText(ui().loadText(kTextClose));
  } else {
    window.setProgress(100);
    if (waitsForClose(window)) showCompleted(window, destination);
    else window.endWindow(1);
  }
}

void onCancel(Frontend& window) {
  SfxShell& s = sfx();
  if (s.completed) {
    // Closing a finished installation is not a cancel.
    window.endWindow(1);
    return;
  }
  if (s.extracting) {
    if (s.cancelState == CancelNone && !confirmStop(window)) return;
    s.cancelState = CancelRequested;
    // The extraction stops at its next check. A window that stays to show
    // how a run ended shows the log and Close then; otherwise it goes now.
    if (s.errorLineCount == 0 && (s.silentMode == SilentFull || !window.waitsWhenCompleted())) {
      s.cancelState = CancelClosing;
      window.endWindow(0);
    }
    return;
  }
  s.cancelState = CancelClosing;
  window.endWindow(0);
}

void onBrowse(Frontend& window) {
  char folder[kNameSize];
  if (window.chooseFolder(ui().loadText(kTextSelectFolder), folder)) window.setDestination(folder);
}

void finish() {
  SfxShell& s = sfx();
  s.closeMode = true;
  Frontend* window = s.mainWindow;
  if (window != nullptr) window->setInstallText(ui().loadText(kTextClose));
  bool broken = s.cancelState != CancelNone;
  bool stopped = s.extracting && broken;
  s.extracting = false;
  s.fatalWait = true;
  if (stopped) logWhatIsLeft();
  if (window != nullptr) {
    window->show(true);
    if (s.scriptLength == 0 && !s.logStarted) onInstall(*window);
    // Let the user read the log; Close or Cancel ends the wait.
    while (s.cancelState != CancelClosing) {
      switch (window->waitForCommand()) {
        case WindowCommand::Install:
          onInstall(*window);
          break;
        case WindowCommand::Cancel:
          onCancel(*window);
          break;
        case WindowCommand::Browse:
          break;
      }
    }
  }
  if (s.tempMode) removeTempFolder();
  // The process ends right after this: the front end's last word.
  if (Frontend* owner = s.ownerWindow) owner->runEnded(broken ? UserBreak : errorHandler().getExitCode());
}

void poll() {
  uint32 now = os::tickCount();
  if (!gPollStarted) {
    gPollStarted = true;
    gPollStart = now;
  }
  if (now - gPollStart <= 100) return;
  SfxShell& s = sfx();
  if (s.cancelState != CancelNone) {
    errorHandler().setErrorCode(UserBreak);
    errorHandler().exitWith(UserBreak);
  }
  if (s.ownerWindow != nullptr) s.ownerWindow->dispatchOneMessage();
}

void resetPoll() { gPollStarted = false; }

void appendLogLine(const char* text, bool error) {
  SfxShell& s = sfx();
  s.logStarted = true;
  if (s.ownerWindow == nullptr) return;
  char line[1024];
  copyCut(text, line, sizeof(line));
  s.ownerWindow->appendLogLine(line, error);
}

int percentOf(uint64 done64, uint64 total64) {
  // Counts past 4 GiB (a large archive's length and position) are scaled
  // down together; cut to their low halves they would give any percentage.
  while ((done64 | total64) > 0xFFFFFFFFu) {
    done64 >>= 1;
    total64 >>= 1;
  }
  uint32 done = static_cast<uint32>(done64), total = static_cast<uint32>(total64);
  if (done > 1000000) {
    done >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (done > total) return 100;
  // done is at most 1,000,000, or at most 2^24 after the shift: times 100
  // it fits 32 bits.
  return static_cast<int>(done * 100 / total);
}

void formatNumber(int32_t value, char* out, char separator) {
  char digits[16];
  uint32 magnitude = value < 0 ? 0u - static_cast<uint32>(value) : static_cast<uint32>(value);
  snprintf(digits, sizeof(digits), "%u", magnitude);
  size_t length = strlen(digits), n = 0;
  if (value < 0) out[n++] = '(';
  for (size_t i = 0; i < length; i++) {
    if (i > 0 && (length - i) % 3 == 0) out[n++] = separator;
    out[n++] = digits[i];
  }
  if (value < 0) out[n++] = ')';
  out[n] = 0;
}
