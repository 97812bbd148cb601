// The script interpreter. The script is never parsed into a structure: each
// pass reads the whole text again, line by line, and acts on the commands of
// that pass only, which is what lets Silent and Overwrite lines change what
// an earlier pass set. Every buffer is fixed in size and every copy is cut
// to fit, so no script can overrun one.
#include "shell/script.h"

#include <cstring>

#include "os/os_shell.h"
#include "platform/charset.h"
#include "platform/memory.h"
#include "shell/actions.h"
#include "shell/command_line.h"
#include "shell/frontend.h"

namespace {

// The command table, in its fixed order.
enum Command {
  kDelete,
  kText,
  kTitle,
  kPath,
  kSilent,
  kOverwrite,
  kSetup,
  kTempMode,
  kLicense,
  kPresetup,
  kExtSign,
  kShortcut,
  kSavePath,
  kCommandCount
};
const char* const kCommandNames[kCommandCount] = {"Delete",    "Text",     "Title",    "Path",    "Silent",
                                                  "Overwrite", "Setup",    "TempMode", "License", "Presetup",
                                                  "ExtSign",   "Shortcut", "SavePath"};

int findCommand(const char* name) {
  for (int i = 0; i < kCommandCount; i++)
    if (compareNoCase(name, kCommandNames[i]) == 0) return i;
  return -1;
}

// The intro text collected by one Display pass: its length is kept, and the
// buffer grows by doubling, so appending costs what is appended.
struct IntroText {
  size_t length = 0;
  size_t capacity = 0;

  // The room left for another text, "<br>" and terminator not counted.
  size_t room() const {
    size_t used = length + (length > 0 ? 4 : 0) + 1;
    return used < kMaxIntroText ? kMaxIntroText - used : 0;
  }

  // Appends `text` (cut to the room left) to the shell's intro text, "<br>"
  // between two texts. Nothing happens once the cap is reached.
  void append(const char* text) {
    SfxShell& s = sfx();
    if (s.introText != nullptr && capacity == 0) length = capacity = strlen(s.introText);
    size_t separator = length > 0 ? 4 : 0;
    if (length + separator + 1 > kMaxIntroText) return;
    size_t add = strlen(text);
    if (add > room()) add = room();
    size_t needed = length + separator + add + 1;
    if (s.introText == nullptr || needed > capacity) {
      size_t grown = capacity < 256 ? 256 : capacity * 2;
      while (grown < needed) grown *= 2;
      if (grown > kMaxIntroText) grown = kMaxIntroText;
      s.introText = static_cast<char*>(heapRealloc(s.introText, grown));
      if (capacity == 0) s.introText[0] = 0;
      capacity = grown;
    }
    memcpy(s.introText + length, "<br>", separator);
    memcpy(s.introText + length + separator, text, add);
    length += separator + add;
    s.introText[length] = 0;
  }
};

void applySilent(const char* value) {
  SfxShell& s = sfx();
  if (s.silentMode == SilentFull) return;
  s.silentMode = value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : SilentStart;
}

void applyOverwrite(const char* value) {
  SfxShell& s = sfx();
  // A switch on the command line decides instead of the script.
  if (commandLine().overwrite != OverwriteSwitch::None) return;
  s.overwriteScripted = true;
  switch (value[0]) {
    case 0:
    case '1':
      s.overwriteAll = true;
      s.skipExisting = false;
      break;
    case '0':
      s.overwriteAll = false;
      s.skipExisting = false;
      break;
    case '2':
      s.overwriteAll = false;
      s.skipExisting = true;
      break;
    default:
      break;
  }
}

// Working buffers of one runScript call: too big for the stack of a small
// module, and one call runs at a time (a pass never starts another).
struct ScriptBuffers {
  char name[kScriptBufferSize];
  char value[kScriptBufferSize];
  char params[6][kScriptBufferSize];
  // Room for a command line with the module's own arguments appended.
  char command[kScriptBufferSize + kNameSize];
};

}  // namespace

const char* readLine(const char* pos, char* nameOut, char* valueOut, bool* hasValueOut) {
  nameOut[0] = 0;
  if (valueOut != nullptr) valueOut[0] = 0;
  if (hasValueOut != nullptr) *hasValueOut = false;
  if (pos == nullptr || *pos == 0) return nullptr;

  // The raw value is collected here before its expansion into valueOut.
  char raw[kScriptBufferSize];
  size_t nameLength = 0, rawLength = 0;
  bool inValue = false;
  const char* p = pos;
  for (; *p != 0 && *p != '\r' && *p != '\n'; p++) {
    if (!inValue && valueOut != nullptr && *p == '=') {
      inValue = true;
      if (hasValueOut != nullptr) *hasValueOut = true;
      continue;
    }
    if (inValue) {
      if (rawLength < sizeof(raw) - 1) raw[rawLength++] = *p;
    } else if (nameLength < kScriptBufferSize - 1) {
      nameOut[nameLength++] = *p;
    }
  }
  nameOut[nameLength] = 0;
  // A CR is taken as the first half of a CR LF pair: the character after it
  // goes too, but never the terminating zero.
  if (*p == '\r') {
    p++;
    if (*p != 0) p++;
  } else if (*p == '\n') {
    p++;
  }
  if (valueOut != nullptr) {
    raw[rawLength] = 0;
    os::expandEnvironment(raw, valueOut, kScriptBufferSize);
  }
  return p;
}

const char* splitParameter(const char* pos, char* out) {
  out[0] = 0;
  if (pos == nullptr || *pos == 0) return nullptr;
  size_t n = 0;
  auto put = [&](char c) {
    if (n < kScriptBufferSize - 1) out[n++] = c;
  };
  bool quoting = false;
  const char* p = pos;
  while (*p != 0) {
    if (*p == '"') {
      if (p[1] == '"') {
        bool emptyQuoted = p == pos && !quoting && (p[2] == ',' || p[2] == 0);
        if (!emptyQuoted) {
          put('"');
          p += 2;
          continue;
        }
      }
      if (quoting) {
        quoting = false;
      } else if (strchr(p + 1, '"') != nullptr) {
        quoting = true;
      } else {
        put('"');  // a lone quote without a partner is an ordinary character
      }
      p++;
      continue;
    }
    if (*p == ',' && !quoting) {
      out[n] = 0;
      p++;
      while (*p == ' ' || *p == '\t') p++;
      return p;
    }
    put(*p);
    p++;
  }
  out[n] = 0;
  return p;
}

char* readBlock(const char* pos, size_t limit) {
  if (limit > kBlockSize) limit = kBlockSize;
  if (limit == 0) limit = 1;
  char* text = static_cast<char*>(heapAlloc(limit));
  text[0] = 0;
  size_t length = 0;
  char* line = static_cast<char*>(heapAlloc(kScriptBufferSize));
  // Once the text is full nothing more can be added, so the lines after it
  // are not read.
  while (length < limit - 1 && (pos = readLine(pos, line, nullptr, nullptr)) != nullptr) {
    if (length == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    size_t add = strlen(line);
    if (add > limit - 1 - length) add = limit - 1 - length;
    memcpy(text + length, line, add);
    length += add;
    while (length > 0 && text[length - 1] == ' ') length--;
    for (const char* crlf = "\r\n"; *crlf != 0 && length < limit - 1; crlf++) text[length++] = *crlf;
    text[length] = 0;
  }
  heapFree(line);
  return text;
}

void unescapeText(char* text) {
  char* out = text;
  for (const char* p = text; *p != 0; p++) {
    if (p[0] == '\\' && p[1] == 'n') {
      *out++ = '\n';
      p++;
    } else if (p[0] == '\\' && p[1] == '\\') {
      *out++ = '\\';
      p++;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
}

void runScript(Frontend* window, const char* script, ScriptPass pass) {
  if (script == nullptr) return;
  SfxShell& s = sfx();
  ScriptBuffers* b = static_cast<ScriptBuffers*>(heapAlloc(sizeof(ScriptBuffers)));
  bool hasValue = false;
  IntroText intro;
  // A later License line replaces an earlier text, so only the last one's
  // block is read, once the pass has walked the script.
  const char* licenseBlock = nullptr;
  const char* pos = script;
  while ((pos = readLine(pos, b->name, b->value, &hasValue)) != nullptr) {
    const char* param = b->value;
    for (auto& p : b->params) param = splitParameter(param, p);

    int command = findCommand(b->name);
    switch (command) {
      case kDelete:
        if (pass == ScriptPass::Delete) deleteMatching(b->value);
        break;
      case kText:
        if (pass == ScriptPass::Display) {
          if (hasValue) {
            intro.append(b->value);
          } else if (intro.room() > 0) {
            char* block = readBlock(pos, intro.room() + 1);
            intro.append(block);
            heapFree(block);
          }
        }
        break;
      case kTitle:
        if (pass == ScriptPass::Display && window != nullptr) window->setTitle(b->value);
        break;
      case kPath:
        if (pass == ScriptPass::Display) applyPath(window, b->value);
        break;
      case kSilent:
        applySilent(b->value);
        break;
      case kOverwrite:
        applyOverwrite(b->value);
        break;
      case kSetup:
      case kPresetup: {
        bool wait = command == kPresetup;
        if (pass != (wait ? ScriptPass::Presetup : ScriptPass::Setup)) break;
        strcpy(b->command, b->value);
        runProgram(b->command, sizeof(b->command), wait);
        break;
      }
      case kTempMode:
        if (pass == ScriptPass::Prepare) {
          s.tempMode = true;
          if (s.silentMode == SilentOff) s.silentMode = SilentStart;
        } else if (pass == ScriptPass::Interface) {
          prepareTempFolder(window, b->value, b->params[0], b->params[1]);
        }
        break;
      case kLicense:
        if (pass == ScriptPass::License) {
          if (b->value[0] != 0 && window != nullptr) window->setLicenseTitle(b->value);
          licenseBlock = pos;
        }
        break;
      case kShortcut:
        if (pass == ScriptPass::Shortcut)
          createShortcut(b->params[0], b->params[1], b->params[2], b->params[3], b->params[4], b->params[5]);
        break;
      case kSavePath:
        if (pass == ScriptPass::Prepare) s.savePath = true;
        break;
      case kExtSign:
      default:
        break;
    }
  }
  if (pass == ScriptPass::License && licenseBlock != nullptr) {
    heapFree(s.licenseText);
    s.licenseText = readBlock(licenseBlock);
  }
  heapFree(b);
}
