// The terminal dialogue. Each prompt shows the texts its window would show
// and reads one line; the end of input, an interrupt or a missing terminal
// answers Cancel.
#include "shell/terminal_frontend.h"

#include <cstdio>
#include <cstring>

#include "os/os.h"
#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/memory.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "shell/command_line.h"
#include "shell/rich_text.h"
#include "shell/script.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/translation.h"

namespace {

constexpr int kProgressWidth = 40;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "YYYY-MM-DD HH:MM" of a DOS date-time.
void formatDosTime(uint32 t, char* out, int size) {
  snprintf(out, size, "%04u-%02u-%02u %02u:%02u", (t >> 25) + 1980, (t >> 21) & 15, (t >> 16) & 31, (t >> 11) & 31,
           (t >> 5) & 63);
}

void formatSize(uint64 size, char* out, int outSize) {
  // The low 32 bits, as a signed number, as the window shows them.
  char number[24];
  formatNumber(static_cast<int32_t>(static_cast<uint32>(size)), number, os::thousandsSeparator());
  snprintf(out, outSize, "%s %s", number, ui().loadText(kTextBytes));
}

}  // namespace

void dialogText(const char* dialog, const char* english, char* out, int size, char* key) {
  char text[1024];
  translate(english, text, sizeof(text), dialog, '$');
  if (key != nullptr) *key = 0;
  int n = 0;
  for (const char* p = text; *p != 0 && n < size - 1; p++) {
    if (*p == '&' && p[1] != 0) {
      p++;
      if (key != nullptr && *key == 0 && *p != '&') *key = lower(*p);
    }
    out[n++] = *p;
  }
  out[n] = 0;
}

TerminalFrontend::TerminalFrontend() {
  destination[0] = 0;
  dialogText("STARTDLG", "Morvane self-extracting archive", title, sizeof(title));
  dialogText("LICENSEDLG", "License", licenseTitle, sizeof(licenseTitle));
  os::watchBreakKey();
}

TerminalFrontend::~TerminalFrontend() { heapFree(pendingText); }

void TerminalFrontend::print(const char* text, bool error) {
  endProgressLine();
  // Texts from the archive (script, names) must not drive the terminal:
  // control characters other than line ends and tabs are shown as '?'.
  char safe[1024];
  while (*text != 0) {
    size_t n = 0;
    for (; *text != 0 && n < sizeof(safe) - 1; text++) {
      byte c = static_cast<byte>(*text);
      safe[n++] = (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F ? '?' : static_cast<char>(c);
    }
    safe[n] = 0;
    os::writeOutput(safe, error);
  }
}

// The bar is the last line while the extraction runs: other output first
// takes it away, and the log puts it back below its lines.
void TerminalFrontend::endProgressLine() {
  if (!progressShown) return;
  char blank[kProgressWidth + 16];
  memset(blank, ' ', sizeof(blank) - 2);
  blank[0] = '\r';
  blank[sizeof(blank) - 2] = '\r';
  blank[sizeof(blank) - 1] = 0;
  os::writeOutput(blank, false);
  progressShown = false;
}

void TerminalFrontend::drawProgress() {
  char bar[kProgressWidth + 32];
  int filled = lastPercent * kProgressWidth / 100;
  bar[0] = '\r';
  bar[1] = '[';
  for (int i = 0; i < kProgressWidth; i++) bar[2 + i] = i < filled ? '#' : '.';
  snprintf(bar + 2 + kProgressWidth, sizeof(bar) - 2 - kProgressWidth, "] %3d%%", lastPercent);
  os::writeOutput(bar, false);
  progressShown = true;
}

bool TerminalFrontend::useSystemBoxes() { return !os::hasTerminal() && !os::hasOutput(); }

// The text as a message box shows it: the plain rendering, in the ANSI
// code page the boxes take.
char* TerminalFrontend::plainText(const char* html) {
  RichText doc;
  parseRichText(html, &doc);
  Array<char> utf8;
  renderTerminalText(doc, TerminalLayout(), &utf8);
  Array<wchar> wide(utf8.size());
  utf8ToWide(utf8.data(), wide.data(), static_cast<int>(wide.size()));
  // The ANSI form of a unit takes at most two bytes.
  size_t size = wideLength(wide.data()) * 2 + 1;
  char* plain = static_cast<char*>(heapAlloc(size));
  if (!wideToAnsi(wide.data(), plain, static_cast<int>(size))) plain[0] = 0;
  return plain;
}

// The heading, then the formatted text, wrapped to the terminal and in bold
// where the terminal can show it; unwrapped and unstyled into a file or pipe.
void TerminalFrontend::printPlain(const char* heading, const char* html) {
  char header[1100];
  snprintf(header, sizeof(header), "== %s ==\n", heading);
  print(header);
  RichText doc;
  parseRichText(html, &doc);
  TerminalLayout layout;
  if (os::isTerminalOutput()) {
    // One column spare: a full row would make some terminals wrap twice.
    layout.width = os::terminalColumns() - 1;
    layout.styles = os::terminalHasStyles();
  }
  Array<char> out;
  renderTerminalText(doc, layout, &out);
  os::writeOutputUtf8(out.data(), false);
}

void TerminalFrontend::showPendingText() {
  if (pendingText == nullptr) return;
  printPlain(title, pendingText);
  heapFree(pendingText);
  pendingText = nullptr;
}

bool TerminalFrontend::ask(const char* prompt, char* out, int size, bool echo) {
  if (!os::hasTerminal()) return false;
  print(prompt);
  return os::readTerminalLine(out, size, echo);
}

bool TerminalFrontend::askName(const char* prompt, char* out, size_t size) {
  char typed[kNameSize];
  if (!ask(prompt, typed, sizeof(typed)) || typed[0] == 0) return false;
  copyText(out, typed, size);
  return true;
}

char TerminalFrontend::choose(const char* prompt, const char* keys, char enterKey) {
  char answer[256];
  for (;;) {
    if (!ask(prompt, answer, sizeof(answer))) return 0;
    if (answer[0] == 0 && enterKey != 0) return enterKey;
    char c = lower(answer[0]);
    if (c != 0 && strchr(keys, c) != nullptr) return c;
  }
}

WindowCommand TerminalFrontend::waitForCommand() {
  SfxShell& s = sfx();
  char line[kNameSize], prompt[kNameSize + 512];
  if (s.closeMode) {
    // The log has been read; Close ends the window.
    // Only a person at a terminal reads the log before it goes; a silent
    // run never waits.
    if (os::hasTerminal() && s.silentMode != SilentFull) {
      snprintf(prompt, sizeof(prompt), "%s [Enter] ", ui().loadText(kTextClose));
      ask(prompt, line, sizeof(line));
    }
    return WindowCommand::Install;
  }
  char label[256], install[128], cancel[128];
  dialogText("STARTDLG", "&Destination folder", label, sizeof(label));
  if (useSystemBoxes()) {
    // The intro text and the destination, with OK to install.
    char* intro = plainText(pendingText != nullptr ? pendingText : "");
    size_t size = strlen(intro) + sizeof(destination) + 300;
    char* text = static_cast<char*>(heapAlloc(size));
    snprintf(text, size, "%s\n%s: %s", intro, label, destination);
    int answer = os::messageBox(text, title, kBoxOkCancel | kBoxIconQuestion);
    heapFree(text);
    heapFree(intro);
    return answer == kAnswerOk ? WindowCommand::Install : WindowCommand::Cancel;
  }
  if (!os::hasTerminal()) return WindowCommand::Cancel;
  showPendingText();

  dialogText("STARTDLG", "Install", install, sizeof(install));
  dialogText("STARTDLG", "Cancel", cancel, sizeof(cancel));
  if (destinationEnabled) {
    snprintf(prompt, sizeof(prompt), "%s [%s]: ", label, destination);
    if (!ask(prompt, line, sizeof(line))) return WindowCommand::Cancel;
    if (line[0] != 0) setDestination(line);
  } else {
    snprintf(prompt, sizeof(prompt), "%s: %s\n", label, destination);
    print(prompt);
  }
  snprintf(prompt, sizeof(prompt), "%s [Enter] / %s [c]: ", install, cancel);
  char c = choose(prompt, "c", 'i');
  return c == 'i' ? WindowCommand::Install : WindowCommand::Cancel;
}

void TerminalFrontend::setTitle(const char* text) { copyText(title, text, sizeof(title)); }

void TerminalFrontend::setDestination(const char* path) {
  // A Windows folder (C:\Acme) means nothing on Linux: the folder shown
  // before (the current one, or the saved one) stays the default.
  if (!os::isWindows() && path[0] != 0 && path[1] == ':') return;
  copyText(destination, path, sizeof(destination));
}

void TerminalFrontend::getDestination(char* out, int size) { copyText(out, destination, static_cast<size_t>(size)); }

void TerminalFrontend::addDestinationChoice(const char*) {}

void TerminalFrontend::enableControl(int id, bool on) {
  if (id == kDestinationField) destinationEnabled = on;
  if (id == kInstallButton && !on) installed = true;
}

void TerminalFrontend::setInstallText(const char*) {}

void TerminalFrontend::showText(const char* html) {
  // The window shows only the last text it was given before it appears.
  heapFree(pendingText);
  size_t n = strlen(html);
  pendingText = static_cast<char*>(heapAlloc(n + 1));
  memcpy(pendingText, html, n + 1);
}

void TerminalFrontend::appendLogLine(const char* text, bool error) {
  // The first log line replaces the intro text.
  heapFree(pendingText);
  pendingText = nullptr;
  if (commandLine().quiet && !error) return;
  // The line and its end in one write when it fits the buffer.
  char line[1024];
  size_t length = strlen(text);
  if (length + 2 <= sizeof(line)) {
    memcpy(line, text, length);
    line[length] = '\n';
    line[length + 1] = 0;
    print(line, error);
  } else {
    print(text, error);
    print("\n", error);
  }
  if (lastPercent >= 0 && os::isTerminalOutput()) drawProgress();
}

bool TerminalFrontend::showsProgress() { return os::isTerminalOutput() && !commandLine().quiet; }

void TerminalFrontend::setProgress(int percent) {
  if (percent == lastPercent || !showsProgress()) return;
  lastPercent = percent;
  drawProgress();
}

void TerminalFrontend::dispatchOneMessage() {
  // The interrupt key is this window's Cancel button.
  if (os::takeBreakRequest()) onCancel(*this);
  // Log lines held for a file or pipe go out while a long entry is written.
  os::flushOutput(true);
}

int TerminalFrontend::messageBox(const char* text, const char* caption, int type) {
  int buttons = type & 0x0F;
  bool terminal = os::hasTerminal();
  if (!terminal && useSystemBoxes()) {
    int answer = os::messageBox(text, caption, type);
    return answer == kAnswerNone && buttons == kBoxOk ? kAnswerOk : answer;
  }
  // An unattended run: a message goes to the log's readers, a question
  // stays unanswered.
  if (!terminal && buttons != kBoxOk) return kAnswerNone;
  char line[4096];
  snprintf(line, sizeof(line), "%s: %s\n", caption, text);
  print(line, !terminal || buttons == kBoxOk);
  if (!terminal) return kAnswerOk;
  switch (buttons) {
    case kBoxYesNo: {
      // No answer (the end of input, the break key) is neither.
      char c = choose("[y/n]: ", "yn", 0);
      return c == 'y' ? kAnswerYes : c == 'n' ? kAnswerNo : kAnswerNone;
    }
    case kBoxRetryCancel:
      return choose("[r/c]: ", "rc", 0) == 'r' ? kAnswerRetry : kAnswerCancel;
    default:
      return kAnswerOk;
  }
}

int TerminalFrontend::passwordPrompt(const char* name, char* out) {
  if (!os::hasTerminal()) return 0;
  char caption[256], label[256], prompt[kNameSize + 600];
  dialogText("GETPASSWORD1", "Enter password", caption, sizeof(caption));
  dialogText("GETPASSWORD1", "&Enter password for the encrypted file:", label, sizeof(label));
  snprintf(prompt, sizeof(prompt), "%s\n%s %s\n> ", caption, label, name);
  char typed[kPasswordSize];
  bool answered = ask(prompt, typed, sizeof(typed), false);
  if (answered) memcpy(out, typed, kPasswordSize);
  os::wipeMemory(typed, sizeof(typed));
  return answered ? 1 : 0;
}

int TerminalFrontend::nextVolumePrompt(char* name) {
  char caption[256], label[256], hint[512], prompt[kNameSize * 2 + 1024];
  dialogText("ASKNEXTVOL", "Next volume is required", caption, sizeof(caption));
  dialogText("ASKNEXTVOL", "You need to have the following volume to continue extraction:", label, sizeof(label));
  dialogText("ASKNEXTVOL",
             "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction",
             hint, sizeof(hint));
  if (useSystemBoxes()) {
    snprintf(prompt, sizeof(prompt), "%s\n%s\n\n%s", label, name, hint);
    return os::messageBox(prompt, caption, kBoxOkCancel | kBoxIconWarning) == kAnswerOk ? 1 : 0;
  }
  if (!os::hasTerminal()) return 0;
  snprintf(prompt, sizeof(prompt), "%s\n%s\n%s\n(Enter: OK, end of input: Cancel) [%s]: ", caption, label, hint, name);
  char typed[kNameSize];
  if (!ask(prompt, typed, sizeof(typed))) return 0;
  if (typed[0] != 0) copyText(name, typed, kNameSize);
  return 1;
}

int TerminalFrontend::replacePrompt(const char* name, uint64 newSize, uint32 newDosTime) {
  bool boxes = useSystemBoxes();
  if (!boxes && !os::hasTerminal()) return kReplaceCancel;
  const char* d = "REPLACEFILEDLG";
  char caption[256], exists[256], question[256], withThis[256], text[4096], size[128], when[64];
  dialogText(d, "Confirm file replace", caption, sizeof(caption));
  dialogText(d, "The following file already exists", exists, sizeof(exists));
  dialogText(d, "Would you like to replace the existing file", question, sizeof(question));
  dialogText(d, "with this one ?", withThis, sizeof(withThis));
  // Each line is added within the buffer, cut when it is full.
  size_t n = 0;
  auto add = [&](const char* format, const char* a, const char* b = "") {
    if (n < sizeof(text)) n += snprintf(text + n, sizeof(text) - n, format, a, b);
  };
  add("%s\n%s\n", caption, exists);
  add("  %s\n%s\n", name, question);

  FindData found;
  if (findOne(name, &found, nullptr)) {
    // The existing file, then the new one: its size (none for a folder
    // unless the new entry has one) and its time.
    const char* modifiedOn = ui().loadText(kTextModifiedOn);
    for (int i = 0; i < 2; i++) {
      if (i == 1) add("%s%s\n", withThis);
      uint64 fileSize = i == 0 ? found.size : newSize;
      if (!found.isFolder || (i == 1 && fileSize != 0)) {
        formatSize(fileSize, size, sizeof(size));
        add("  %s%s\n", size);
      }
      formatDosTime(i == 0 ? found.dosTime : newDosTime, when, sizeof(when));
      add("  %s %s\n", modifiedOn, when);
    }
  }
  if (boxes) {
    // Yes, No and Cancel are what a box offers.
    switch (os::messageBox(text, caption, kBoxYesNoCancel | kBoxIconQuestion)) {
      case kAnswerYes:
        return kReplaceYes;
      case kAnswerNo:
        return kReplaceNo;
      default:
        return kReplaceCancel;
    }
  }
  print(text);

  // The buttons, in the window's order, each with its '&' letter.
  struct Button {
    const char* english;
    int result;
  };
  static const Button kButtons[] = {{"&Yes", kReplaceYes},           {"Yes to &All", kReplaceYesToAll},
                                    {"&Rename", kReplaceRename},     {"&No", kReplaceNo},
                                    {"No to A&ll", kReplaceNoToAll}, {"&Cancel", kReplaceCancel}};
  char keys[8] = "", prompt[1024] = "";
  int results[8];
  size_t p = 0;
  int count = 0;
  for (const Button& b : kButtons) {
    char label[128], key;
    // Every label fits, so each piece is written whole and p stays inside.
    static_assert(sizeof(kButtons) / sizeof(kButtons[0]) * (sizeof(label) + 8) < sizeof(prompt));
    dialogText(d, b.english, label, sizeof(label), &key);
    if (key == 0 || strchr(keys, key) != nullptr) continue;  // a translation without a usable letter
    keys[count] = key;
    keys[count + 1] = 0;
    results[count++] = b.result;
    p += snprintf(prompt + p, sizeof(prompt) - p, "%s%s [%c]", p > 0 ? ", " : "", label, key);
  }
  snprintf(prompt + p, sizeof(prompt) - p, ": ");
  char c = choose(prompt, keys, count > 0 ? keys[0] : 0);
  if (c == 0) return kReplaceCancel;
  return results[strchr(keys, c) - keys];
}

int TerminalFrontend::renamePrompt(char* name) {
  if (!os::hasTerminal()) return 0;
  char label[256], to[64], prompt[kNameSize + 512];
  dialogText("RENAMEDLG", "Rename file", label, sizeof(label));
  dialogText("RENAMEDLG", "to", to, sizeof(to));
  snprintf(prompt, sizeof(prompt), "%s %s %s: ", label, name, to);
  return askName(prompt, name, 80) ? 1 : 0;  // the window's field holds 79 characters
}

int TerminalFrontend::licensePrompt() {
  SfxShell& s = sfx();
  runScript(this, s.scriptText, ScriptPass::License);
  if (s.licenseText == nullptr) return 1;
  char* text = s.licenseText;
  s.licenseText = nullptr;
  if (useSystemBoxes()) {
    char* plain = plainText(text);
    heapFree(text);
    int answer = os::messageBox(plain, licenseTitle, kBoxYesNo | kBoxIconQuestion);
    heapFree(plain);
    return answer == kAnswerYes ? 1 : 0;
  }
  if (!os::hasTerminal()) {
    heapFree(text);
    return 0;
  }
  printPlain(licenseTitle, text);
  heapFree(text);
  char accept[128], decline[128], prompt[300];
  dialogText("LICENSEDLG", "Accept", accept, sizeof(accept));
  dialogText("LICENSEDLG", "Decline", decline, sizeof(decline));
  snprintf(prompt, sizeof(prompt), "%s [a] / %s [d]: ", accept, decline);
  return choose(prompt, "ad", 0) == 'a' ? 1 : 0;
}

void TerminalFrontend::setLicenseTitle(const char* text) { copyText(licenseTitle, text, sizeof(licenseTitle)); }

bool TerminalFrontend::chooseFolder(const char* prompt, char* out) {
  char line[kNameSize + 16];
  snprintf(line, sizeof(line), "%s: ", prompt);
  return askName(line, out, kNameSize);
}

void TerminalFrontend::runEnded(int exitCode) {
  // A finished run keeps its full bar above the summary.
  if (exitCode == 0 && progressShown && lastPercent == 100) {
    os::writeOutput("\n", false);
    progressShown = false;
  }
  endProgressLine();
  lastPercent = -1;
  if (exitCode == UserBreak) {
    // A run stopped during the extraction has said in its log what it
    // left behind.
    if (!installed) {
      print(ui().loadText(kTextCancelled), true);
      print("\n", true);
    }
    return;
  }
  if (!installed) return;
  char line[kNameSize + 512];
  if (exitCode != 0) {
    char label[256];
    dialogText("STARTDLG", "&Destination folder", label, sizeof(label));
    snprintf(line, sizeof(line), "%s: %s (%d)\n", label, destination, exitCode);
    print(line, true);
    return;
  }
  summaryLine(line, sizeof(line));
  print(line);
}

void TerminalFrontend::summaryLine(char* out, int size) {
  SfxShell& s = sfx();
  char files[24], bytes[32], seconds[32];
  s.bytesDone += s.entryBytes;
  s.entryBytes = 0;
  snprintf(files, sizeof(files), "%d", s.filesDone);
  snprintf(bytes, sizeof(bytes), "%llu", static_cast<unsigned long long>(s.bytesDone));
  uint32 ms = os::tickCount() - s.startTicks;
  snprintf(seconds, sizeof(seconds), "%u.%02u", ms / 1000, ms % 1000 / 10);
  char shown[kNameSize];
  copyText(shown, destination, sizeof(shown));
  if (!os::isWindows()) {
    for (char* c = shown; *c != 0; c++)
      if (*c == '\\') *c = '/';
  }
  snprintf(out, size, ui().loadText(kTextInstalledSummary), files, bytes, shown, seconds);
  size_t n = strlen(out);
  if (n + 1 < static_cast<size_t>(size)) out[n] = '\n', out[n + 1] = 0;
}
