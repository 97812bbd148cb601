// The installer's UiHooks. Prompts go to the window in sfx(); a hook called
// when there is no window at all answers as if its prompt could not be shown.
#include "shell/shell_hooks.h"

#include <cstdio>
#include <cstring>

#include "os/os_shell.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/string_table.h"
#include "shell/frontend.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/translation.h"

namespace {

Frontend* window() { return sfx().ownerWindow; }

void dispatchOne() {
  if (Frontend* w = window()) w->dispatchOneMessage();
}

}  // namespace

const char* englishText(int id, char* buffer, int size) {
  // The Windows module reads its own string table; the portable build, and a
  // module without one, has the same table built in.
  if (os::loadStringResource(id, buffer, size)) return buffer;
  snprintf(buffer, size, "%s", builtinText(id));
  return buffer;
}

const char* ShellHooks::loadText(int id) {
  char* buffer = textBuffers[nextBuffer];
  nextBuffer = (nextBuffer + 1) % 8;
  englishText(id, buffer, sizeof(textBuffers[0]));
  translate(buffer, buffer, sizeof(textBuffers[0]), nullptr, 's');
  return buffer;
}

void ShellHooks::logErrorV(const char*, const char* format, va_list args) {
  SfxShell& s = sfx();
  if (s.cancelState != 0 || format == nullptr || *format == 0) return;
  char line[4096];
  vsnprintf(line, sizeof(line), format, args);
  appendLogLine(line, true);
  s.errorLineCount++;
}

void ShellHooks::logErrorAlwaysV(const char* format, va_list args) {
  if (format == nullptr || *format == 0) return;
  char line[1024];
  vsnprintf(line, sizeof(line), format, args);
  appendLogLine(line, true);
  sfx().errorLineCount++;
}

void ShellHooks::countError() { sfx().errorLineCount++; }

void ShellHooks::logInfo(const char* text) { appendLogLine(text, false); }

bool ShellHooks::reportEntry(const char* name, bool skipping) {
  char line[4096];
  snprintf(line, sizeof(line), loadText(skipping ? 102 : 101), name);
  appendLogLine(line, false);
  dispatchOne();
  return sfx().cancelState == 0;
}

void ShellHooks::showProgress(uint64 archiveTotal, uint64 archiveDone, uint64, uint64) {
  if (Frontend* w = window()) w->setProgress(percentOf(archiveDone, archiveTotal));
  dispatchOne();
}

void ShellHooks::poll() { ::poll(); }

bool ShellHooks::askPassword(int, const char* name, char* out, int capacity) {
  SfxShell& s = sfx();
  if (capacity <= 0) return false;
  if (s.password[0] == 0) {
    Frontend* w = window();
    if (w == nullptr || w->passwordPrompt(name, s.password) == 0) {
      memset(s.password, 0, sizeof(s.password));
      out[0] = 0;
      s.cancelState = 1;
      return false;
    }
    s.password[sizeof(s.password) - 1] = 0;
  }
  snprintf(out, capacity, "%s", s.password);
  return out[0] != 0;
}

bool ShellHooks::askNextVolume(char* name) {
  Frontend* w = window();
  return w != nullptr && w->nextVolumePrompt(name) == 1;
}

void ShellHooks::askOverwrite(char* answer, char* name, uint64 size, uint32 dosTime, bool) {
  SfxShell& s = sfx();
  Frontend* w = window();
  for (;;) {
    int result = s.overwriteAll ? kReplaceYes
                 : s.skipExisting ? kReplaceNo
                 : w != nullptr   ? w->replacePrompt(name, size, dosTime)
                                  : 0;
    switch (result) {
      case kReplaceYesToAll:
        s.overwriteAll = true;
        [[fallthrough]];
      case kReplaceYes:
        // A read-only file can be replaced too.
        clearAttributes(name, nullptr);
        *answer = 'Y';
        return;
      case kReplaceNoToAll:
        s.skipExisting = true;
        [[fallthrough]];
      case kReplaceNo:
        *answer = 'N';
        return;
      case kReplaceRename:
        if (w->renamePrompt(name) == 1) {
          *answer = 'R';
          return;
        }
        continue;  // the replace prompt again for the same file
      case kReplaceCancel:
        s.cancelState = 1;
        *answer = 'C';
        return;
      default:
        return;  // no prompt: the answer stays as it was
    }
  }
}

bool ShellHooks::askRetry(const char* text, const char* caption) {
  Frontend* w = window();
  return w != nullptr && w->messageBox(text, caption, kBoxRetryCancel | kBoxIconWarning) == kAnswerRetry;
}

void ShellHooks::finish() { ::finish(); }
