// The installer's UiHooks. Prompts go to the window in sfx(); a hook called
// when there is no window at all answers as if its prompt could not be shown.
#include "shell/shell_hooks.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "os/os.h"
#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/string_table.h"
#include "shell/command_line.h"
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

UiHooks& shellHooks() {
  // Made on first use in zeroed storage: no initialised writable data.
  alignas(ShellHooks) static unsigned char storage[sizeof(ShellHooks)];
  static UiHooks* hooks;
  if (hooks == nullptr) hooks = new (storage) ShellHooks;
  return *hooks;
}

const char* englishText(int id, char* buffer, int size) {
  // The Windows module reads its own string table; the portable build, and a
  // module without one, has the same table built in.
  if (os::loadStringResource(id, buffer, size)) return buffer;
  copyText(buffer, builtinText(id), size);
  return buffer;
}

// The conversions of a printf format in order, each written out whole from
// its '%' to its conversion character ("%%" left out), so that two formats
// can be compared. False when they do not fit `size`.
static bool formatConversions(const char* format, char* out, size_t size) {
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 >= size) return false;
    out[n++] = c;
    return true;
  };
  out[0] = 0;
  for (const char* p = format; *p != 0; p++) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      p++;
      continue;
    }
    if (!put('%')) return false;
    for (p++; *p != 0 && strchr("-+ #0123456789.*$hlLqjzt", *p) != nullptr; p++) {
      if (!put(*p)) return false;
    }
    if (!put(*p != 0 ? *p : '!')) return false;
    if (*p == 0) break;
  }
  out[n] = 0;
  return true;
}

const char* loadShellText(int id) {
  static char buffers[8][256];
  static int next = 0;
  char* buffer = buffers[next];
  next = (next + 1) % 8;
  // Texts asked for again and again (a line per extracted file) are made
  // once per translation: finding, translating and checking one costs more
  // than the rest of the line.
  struct CachedText {
    int id;
    uint32 generation;  // 0: empty
    char text[sizeof(buffers[0])];
  };
  static CachedText cache[16];
  CachedText& cached = cache[static_cast<unsigned>(id) % 16];
  const uint32 generation = translationGeneration();
  if (cached.generation == generation && cached.id == id) {
    memcpy(buffer, cached.text, sizeof(cached.text));
    return buffer;
  }
  char english[256];
  englishText(id, english, sizeof(english));
  translate(english, buffer, sizeof(buffers[0]), nullptr, 's');
  // Texts are formats for the core's messages: a translation that asks for
  // other arguments than the English text would read what was never
  // passed, and a width, precision or length modifier the English text does
  // not have changes what is read or costs without bound ("%ls",
  // "%2147483000s"). Only the very conversions of the English text, in its
  // order, are accepted; otherwise the English text is used.
  char wanted[300], got[300];
  if (!formatConversions(english, wanted, sizeof(wanted)) || !formatConversions(buffer, got, sizeof(got)) ||
      strcmp(wanted, got) != 0)
    copyText(buffer, english, sizeof(buffers[0]));
  cached.id = id;
  cached.generation = generation;
  memcpy(cached.text, buffer, sizeof(cached.text));
  return buffer;
}

void logShellError(const char* line) {
  SfxShell& s = sfx();
  if (s.cancelState != CancelNone || *line == 0) return;
  appendLogLine(line, true);
  s.errorLineCount++;
}

// snprintf(out, size, format, text) for a format whose only conversions
// are "%s" and "%%", as the entry lines have; others go to snprintf. Saves
// the general formatter once per extracted file.
static void formatWithText(char* out, size_t size, const char* format, const char* text) {
  size_t n = 0;
  auto put = [&](const char* from, size_t count) {
    if (n + count >= size) count = size - 1 - n;
    memcpy(out + n, from, count);
    n += count;
  };
  for (const char* p = format; *p != 0; p++) {
    if (*p != '%') {
      const char* plain = p;
      while (p[1] != 0 && p[1] != '%') p++;
      put(plain, size_t(p - plain) + 1);
    } else if (p[1] == '%') {
      put("%", 1);
      p++;
    } else if (p[1] == 's') {
      put(text, strlen(text));
      p++;
    } else {
      snprintf(out, size, format, text);
      return;
    }
  }
  out[n] = 0;
}

bool reportShellEntry(const char* name, bool skipping) {
  SfxShell& s = sfx();
  char line[4096];
  formatWithText(line, sizeof(line),
                 loadShellText(skipping             ? kTextSkipping
                               : commandLine().test ? kTextTesting
                                                    : kTextExtracting),
                 name);
  // Names are stored with '\\'; on Linux the user reads them with '/'.
  if (!os::isWindows()) {
    for (char* c = line; *c != 0; c++)
      if (*c == '\\') *c = '/';
  }
  // The entry before this one is done, whether it was written or passed.
  s.bytesDone += s.entryBytes;
  s.unpackedBefore += s.entryBytes;
  s.entryBytes = 0;
  if (s.entryUnderWay) s.filesFinished++;
  s.entryUnderWay = !skipping;
  if (!skipping) s.filesDone++;
  appendLogLine(line, false);
  dispatchOne();
  return sfx().cancelState == CancelNone;
}

bool askShellPassword(const char* name, char* out, int capacity) {
  SfxShell& s = sfx();
  if (capacity <= 0) return false;
  if (s.password[0] == 0) {
    Frontend* w = window();
    os::keepSecretsFromDumps();
    if (w == nullptr || w->passwordPrompt(name, s.password) == 0) {
      os::wipeMemory(s.password, sizeof(s.password));
      out[0] = 0;
      s.cancelState = CancelRequested;
      return false;
    }
    s.password[sizeof(s.password) - 1] = 0;
  }
  copyText(out, s.password, capacity);
  return out[0] != 0;
}

bool askShellPasswordAgain(const char* name, char* out, int capacity) {
  SfxShell& s = sfx();
  Frontend* w = window();
  os::wipeMemory(s.password, sizeof(s.password));
  if (capacity > 0) out[0] = 0;
  char line[4096];
  snprintf(line, sizeof(line), loadShellText(kTextWrongPasswordAgain), name);
  if (w != nullptr && capacity > 0) {
    appendLogLine(line, false);
    if (w->passwordPrompt(name, s.password) == 1 && s.password[0] != 0) {
      s.password[sizeof(s.password) - 1] = 0;
      copyText(out, s.password, capacity);
      return true;
    }
  }
  // Not asked, or not answered: the entry stays failed, and the end of the
  // run names the password, not damaged files.
  os::wipeMemory(s.password, sizeof(s.password));
  copyText(s.wrongPasswordEntry, name, sizeof(s.wrongPasswordEntry));
  return false;
}

void askShellOverwrite(char* answer, char* name, uint64 size, uint32 dosTime) {
  SfxShell& s = sfx();
  Frontend* w = window();
  // A silent run never asks: unless the script or a switch says otherwise
  // it replaces the file, as installers do in silent mode, and says so.
  if (s.silentMode == SilentFull && !s.overwriteAll && !s.skipExisting && !s.overwriteScripted &&
      commandLine().overwrite == OverwriteSwitch::None) {
    char line[4096];
    snprintf(line, sizeof(line), loadShellText(kTextReplacing), name);
    if (!os::isWindows()) {
      for (char* c = line; *c != 0; c++)
        if (*c == '\\') *c = '/';
    }
    appendLogLine(line, false);
    clearAttributes(name, nullptr);
    *answer = OverwriteYes;
    return;
  }
  for (;;) {
    int result = s.overwriteAll   ? kReplaceYes
                 : s.skipExisting ? kReplaceNo
                 : w != nullptr   ? w->replacePrompt(name, size, dosTime)
                                  : kReplaceCancel;
    switch (result) {
      case kReplaceYesToAll:
        s.overwriteAll = true;
        [[fallthrough]];
      case kReplaceYes:
        // A read-only file can be replaced too.
        clearAttributes(name, nullptr);
        *answer = OverwriteYes;
        return;
      case kReplaceNoToAll:
        s.skipExisting = true;
        [[fallthrough]];
      case kReplaceNo:
        *answer = OverwriteNo;
        return;
      case kReplaceRename:
        if (w->renamePrompt(name) == 1) {
          *answer = OverwriteRename;
          return;
        }
        continue;  // the replace prompt again for the same file
      default:
        // Cancel, and a prompt that could not be shown: the caller would
        // ask again and again, so this stops the run too.
        s.cancelState = CancelRequested;
        *answer = OverwriteCancel;
        return;
    }
  }
}

const char* ShellHooks::loadText(int id) { return loadShellText(id); }

void ShellHooks::logErrorV(const char*, const char* format, va_list args) {
  if (sfx().cancelState != CancelNone || format == nullptr || *format == 0) return;
  char line[4096];
  vsnprintf(line, sizeof(line), format, args);
  logShellError(line);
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

bool ShellHooks::reportEntry(const char* name, bool skipping) { return reportShellEntry(name, skipping); }

void ShellHooks::showProgress(uint64 archiveTotal, uint64 archiveDone, uint64 entrySize, uint64 entryDone) {
  SfxShell& s = sfx();
  s.entryBytes = entrySize;
  if (Frontend* w = window()) {
    if (s.unpackedTotal > 0) {
      // Unpacked bytes of the entries before and of this one so far; totals
      // past 32 bits are scaled down first.
      uint64 done = s.unpackedBefore + entryDone, total = s.unpackedTotal;
      while (total > 0xFFFFFFFFu) {
        done >>= 8;
        total >>= 8;
      }
      w->setProgress(percentOf(done, total));
    } else {
      w->setProgress(percentOf(archiveDone, archiveTotal));
    }
  }
  dispatchOne();
}

void ShellHooks::poll() { ::poll(); }

bool ShellHooks::askPassword(int kind, const char* name, char* out, int capacity) {
  if (kind == PasswordAgain) return askShellPasswordAgain(name, out, capacity);
  return askShellPassword(name, out, capacity);
}

bool ShellHooks::askNextVolume(char* name) {
  Frontend* w = window();
  return w != nullptr && w->nextVolumePrompt(name) == 1;
}

void ShellHooks::askOverwrite(char* answer, char* name, uint64 size, uint32 dosTime, bool) {
  askShellOverwrite(answer, name, size, dosTime);
}

bool ShellHooks::askRetry(const char* text, const char* caption) {
  Frontend* w = window();
  return w != nullptr && w->messageBox(text, caption, kBoxRetryCancel | kBoxIconWarning) == kAnswerRetry;
}

void ShellHooks::finish() { ::finish(); }
