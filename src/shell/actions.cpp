// The installer actions. Each works on narrow paths of at most 1023
// characters, cuts what would not fit, and gives up silently when the
// system refuses: an installer action never stops the run.
#include "shell/actions.h"

#include <cstdio>
#include <cstring>

#include "os/os.h"
#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/path.h"
#include "shell/frontend.h"
#include "shell/script.h"
#include "shell/sfx_shell.h"

const char kSavedDestinationsKey[] = "Software\\Morvane SFX";

namespace {

const char kProgramFilesKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kTempPrefix[] = "VekSFX";

void copyCut(char* out, const char* src, size_t size) { copyText(out, src, size); }

void addSeparator(char* path, size_t size) {
  size_t n = strlen(path);
  if (n > 0 && !isPathSeparator(path[n - 1]) && n + 1 < size) {
    path[n] = os::pathSeparator();
    path[n + 1] = 0;
  }
}

// True when a relative path has no drive, no root and no ".." component:
// joined to a folder it names something inside that folder.
bool staysInside(const char* path) {
  if (path[0] == 0) return true;
  if (isPathSeparator(path[0]) || strchr(path, ':') != nullptr) return false;
  const char* part = path;
  for (;;) {
    size_t n = strcspn(part, "\\/");
    if (n == 2 && part[0] == '.' && part[1] == '.') return false;
    if (part[n] == 0) return true;
    part += n + 1;
  }
}

// A folder path is a root: shorter than 4 characters, or no longer than
// its own root (C:\ or \\server\share\).
bool isRootFolder(const char* path) {
  size_t n = strlen(path);
  if (n < 4) return true;
  char root[kNameSize];
  getPathRoot(path, root);
  return root[0] != 0 && n <= strlen(root);
}

}  // namespace

// --- Path and SavePath ---

void savedDestinationName(const char* scriptPath, char* out, int size) {
  copyCut(out, scriptPath, size);
  for (char* p = out; *p != 0; p++)
    if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}

void applyPath(Frontend* window, const char* value) {
  SfxShell& s = sfx();
  const char* p = value[0] == '"' ? value + 1 : value;
  char destination[kNameSize];
  if (p[0] == '.' && isPathSeparator(p[1])) {
    copyCut(destination, p + 2, sizeof(destination));
  } else if (isPathSeparator(p[0]) || (p[0] != 0 && p[1] == ':')) {
    copyCut(destination, p, sizeof(destination));
  } else if (os::readConfigString(os::ConfigRoot::LocalMachine, kProgramFilesKey, "ProgramFilesDir", destination,
                                  sizeof(destination))) {
    addSeparator(destination, sizeof(destination));
    appendText(destination, p, sizeof(destination));
  } else {
    copyCut(destination, p, sizeof(destination));
  }
  char* quote = findLastCharMb(destination, '"');
  if (quote != nullptr && quote[1] == 0) *quote = 0;

  copyCut(s.scriptPath, destination, sizeof(s.scriptPath));
  if (s.savePath) {
    char name[kNameSize], saved[kNameSize];
    savedDestinationName(s.scriptPath, name, sizeof(name));
    if (os::readConfigString(os::ConfigRoot::CurrentUser, kSavedDestinationsKey, name, saved, sizeof(saved)))
      copyCut(destination, saved, sizeof(destination));
  }
  if (window == nullptr) return;
  window->setDestination(destination);
  window->addDestinationChoice(s.scriptPath);
  if (strcmp(destination, s.scriptPath) != 0) window->addDestinationChoice(destination);
}

void saveDestination(const char* destination) {
  SfxShell& s = sfx();
  if (!s.savePath || s.scriptPath[0] == 0) return;
  char name[kNameSize];
  savedDestinationName(s.scriptPath, name, sizeof(name));
  os::writeConfigString(os::ConfigRoot::CurrentUser, kSavedDestinationsKey, name, destination);
}

// --- TempMode ---

void splitTempQuestion(const char* value, const char* p1, const char* p2, char* question, char* title, int size) {
  question[0] = title[0] = 0;
  if (strchr(value, ',') == nullptr) {
    const char* at = strchr(value, '@');
    if (at != nullptr && at[1] != 0) {
      size_t n = static_cast<size_t>(at - value);
      if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
      memcpy(question, value, n);
      question[n] = 0;
      copyCut(title, at + 1, size);
      return;
    }
  }
  copyCut(question, p1, size);
  copyCut(title, p2, size);
}

void prepareTempFolder(Frontend* window, const char* value, const char* p1, const char* p2) {
  SfxShell& s = sfx();
  if (value[0] != 0 && !s.silentSwitch) {
    char question[kScriptBufferSize], title[kScriptBufferSize];
    splitTempQuestion(value, p1, p2, question, title, kScriptBufferSize);
    unescapeText(question);
    int answer = window != nullptr ? window->messageBox(question, title, kBoxYesNo | kBoxIconQuestion) : kAnswerNone;
    if (answer != kAnswerYes) {
      s.tempDeclined = true;
      s.cancelState = CancelRequested;
      if (window != nullptr) window->endWindow(1);
      return;
    }
  }
  if (window == nullptr) return;
  // A fresh folder that only this run can have made: a name another user
  // prepared (a folder, a link) is never taken over. When none can be made
  // the destination stays empty, and Install reports that it cannot enter it.
  if (s.tempFolder[0] == 0 && !os::createPrivateTempFolder(kTempPrefix, s.tempFolder, sizeof(s.tempFolder)))
    s.tempFolder[0] = 0;
  window->setDestination(s.tempFolder);
}

void removeTempFolder() {
  SfxShell& s = sfx();
  if (s.tempDeclined || s.tempFolder[0] == 0) return;
  // Leave the folder first: a current folder cannot be deleted everywhere.
  char parent[kNameSize];
  copyCut(parent, s.tempFolder, sizeof(parent));
  *pointToName(parent) = 0;
  if (parent[0] != 0) os::setCurrentFolder(parent);
  os::deleteTree(s.tempFolder);
  s.tempFolder[0] = 0;
}

// --- Setup and Presetup ---

void parseProgramCommand(char* command, ProgramCommand& out) {
  char* program = command[0] == '"' ? command + 1 : command;
  char* parameters = nullptr;
  // '/' starts the parameters (as in setup.exe/s) only where it is not the
  // system's own path separator.
  bool slashSwitches = os::pathSeparator() != '/';
  for (char* p = command; *p != 0;) {
    if (*p == '"') {
      char* close = strchr(p + 1, '"');
      if (close == nullptr) break;  // no parameters
      *close = ' ';
      p = close;
      continue;
    }
    if (*p == ' ') {
      *p = 0;
      parameters = p + 1;
      break;
    }
    if (slashSwitches && p[1] == '/') {
      parameters = p + 1;
      break;
    }
    p = nextChar(p);
  }
  copyCut(out.program, program, sizeof(out.program));
  copyCut(out.parameters, parameters != nullptr ? parameters : "", sizeof(out.parameters));
  out.verb = hasExtension(out.program, "inf") ? "Install" : nullptr;
}

void runProgram(char* command, int size, bool wait) {
  SfxShell& s = sfx();
  if (s.commandTail[0] != 0) {
    if (s.commandTail[0] != ' ') appendText(command, " ", size);
    appendText(command, s.commandTail, size);
  }
  ProgramCommand c;
  parseProgramCommand(command, c);
  const char* parameters = c.parameters[0] != 0 ? c.parameters : nullptr;

  if (fileExists(c.program)) {
    fullPathName(c.program, c.program);
  } else if (wait) {
    char withExe[kNameSize + 4];
    snprintf(withExe, sizeof(withExe), "%s.exe", c.program);
    if (!fileExists(withExe)) return;
  }

  os::ProcessHandle process = os::kNoProcess;
  if (!os::startProgram(c.program, parameters, c.verb, false, &process)) {
    // Once more with the launcher's own error reports, under the name as
    // the script wrote it.
    if (!os::startProgram(command, parameters, c.verb, true, &process)) return;
  }

  if (s.tempMode || wait) {
    Frontend* window = s.mainWindow;
    bool hidden = window != nullptr && window->isVisible();
    if (hidden) window->show(false);
    os::waitForInputIdle(process, 2000);
    while (!os::waitForProcess(process, 100))
      if (window != nullptr) window->dropOneMessage();
    if (hidden) window->show(true);
  }
  os::closeProcess(process);

  if (hasExtension(c.program, "exe") || os::isProgramFile(c.program)) return;
  // A document, a script or a setup information file is often handled by a
  // process that hands it on and ends early: give the handler time.
  os::sleep(s.tempMode && !wait ? 7000 : wait ? 200 : 1000);
}

// --- Delete ---

bool isSafeDeleteMask(const char* mask) { return mask[0] != 0 && staysInside(mask); }

void deleteMatching(const char* mask) {
  if (!isSafeDeleteMask(mask)) return;
  char folder[kNameSize], search[kNameSize];
  if (!os::getCurrentFolder(folder, sizeof(folder))) return;
  copyCut(search, folder, sizeof(search));
  addSeparator(search, sizeof(search));
  appendText(search, mask, sizeof(search));

  FindFile find;
  find.setMask(search);
  FindData fd;
  while (find.next(&fd)) {
    const wchar* wide = fd.wideName[0] != 0 ? fd.wideName : nullptr;
    clearAttributes(fd.name, wide);
    if (fd.isFolder && !os::isNt4()) {
      if (isRootFolder(folder) && isWildcard(mask, nullptr)) break;
      os::deleteTree(fd.name);
    }
    if (!fileExists(fd.name, wide) || deleteFile(fd.name, wide)) continue;
    // In use: move it aside and have it removed at the next restart.
    char aside[kNameSize + 16];
    for (int n = 0;; n++) {
      snprintf(aside, sizeof(aside), "%s.%d.tmp", fd.name, n);
      if (!fileExists(aside) || n == 0x7FFFFFFF) break;
    }
    if (os::moveFile(fd.name, aside) && os::isNtFamily()) os::deleteAtRestart(aside);
  }
}

// --- Shortcut ---

bool planShortcut(const char* kind, const char* target, const char* subfolder, const char* name, ShortcutPlan& out) {
  out.target[0] = out.arguments[0] = out.linkFolder[0] = out.linkFile[0] = 0;
  os::SpecialFolder folderKind;
  switch (charUpper(kind[0])) {
    case 'P':
      folderKind = os::SpecialFolder::Programs;
      break;
    case 'S':
      folderKind = os::SpecialFolder::StartMenu;
      break;
    case 'T':
      folderKind = os::SpecialFolder::Startup;
      break;
    default:
      folderKind = os::SpecialFolder::Desktop;
      break;
  }

  if (target[0] == '"') {
    copyCut(out.target, target + 1, sizeof(out.target));
    char* close = findCharMb(out.target, '"');
    if (close != nullptr) {
      copyCut(out.arguments, close + 1, sizeof(out.arguments));
      *close = 0;
    }
  } else if (fileExists(target)) {
    copyCut(out.target, target, sizeof(out.target));
  } else {
    // The longest existing prefix ending before a space or a '/' is the
    // target; what follows is its arguments.
    copyCut(out.target, target, sizeof(out.target));
    char* split = nullptr;
    for (char* p = out.target; *p != 0; p = nextChar(p)) {
      if (*p != ' ' && *p != '/') continue;
      char saved = *p;
      *p = 0;
      bool exists = p > out.target && fileExists(out.target);
      *p = saved;
      if (!exists) continue;
      split = p;
      if (saved == ' ') {
        const char* rest = p + 1;
        while (*rest == ' ') rest++;
        copyCut(out.arguments, rest, sizeof(out.arguments));
      } else {
        copyCut(out.arguments, p, sizeof(out.arguments));
      }
    }
    if (split != nullptr) *split = 0;
  }
  fullPathName(out.target, out.target);

  // The subfolder and the link's name stay inside the special folder.
  if (!staysInside(subfolder)) return false;
  if (!os::getSpecialFolder(folderKind, out.linkFolder, sizeof(out.linkFolder))) return false;
  addSeparator(out.linkFolder, sizeof(out.linkFolder));
  if (subfolder[0] != 0) {
    appendText(out.linkFolder, subfolder, sizeof(out.linkFolder));
    addSeparator(out.linkFolder, sizeof(out.linkFolder));
  }
  const char* linkName = pointToName(name[0] != 0 ? name : target);
  if (strcmp(linkName, "..") == 0 || strcmp(linkName, ".") == 0) return false;
  copyCut(out.linkFile, out.linkFolder, sizeof(out.linkFile));
  appendText(out.linkFile, linkName, sizeof(out.linkFile));
  if (!hasExtension(out.linkFile, "lnk")) appendText(out.linkFile, ".lnk", sizeof(out.linkFile));
  return true;
}

bool createLink(const char* target, const char* linkFile, const char* description, const char* arguments,
                const char* iconFile) {
  char folder[kNameSize];
  copyPathPart(target, folder);
  size_t n = strlen(folder);
  // The target's folder, without its trailing separator unless it is a root.
  if (n > 1 && isPathSeparator(folder[n - 1]) && folder[n - 2] != ':') folder[n - 1] = 0;
  return os::createShortcutFile(target, linkFile, description, arguments, iconFile, folder[0] != 0 ? folder : nullptr);
}

void createShortcut(const char* kind, const char* target, const char* subfolder, const char* description,
                    const char* name, const char* icon) {
  ShortcutPlan plan;
  if (!planShortcut(kind, target, subfolder, name, plan)) return;
  char folders[kNameSize];
  copyCut(folders, plan.linkFile, sizeof(folders));
  // Folders are made at '\'; the POSIX seam reads '\' as '/'.
  if (os::pathSeparator() == '/') slashesToBackslashes(folders);
  createPath(folders, nullptr, true);
  createLink(plan.target, plan.linkFile, description[0] != 0 ? description : nullptr,
             plan.arguments[0] != 0 ? plan.arguments : nullptr, icon[0] != 0 ? icon : nullptr);
  if (plan.linkFolder[0] != 0) os::notifyFolderChanged(plan.linkFolder);
}
