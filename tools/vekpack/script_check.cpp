// The installer script checker; see script_check.h.
#include "vekpack/script_check.h"

#include <algorithm>

#include "platform/charset.h"
#include "shell/script.h"

namespace vekpack {

namespace {

// The commands the module's script runner knows (src/shell/script.cpp),
// compared without regard to ASCII case as it does.
const char* const kCommands[] = {"Delete",   "Text",    "Title",    "Path",    "Silent",   "Overwrite", "Setup",
                                 "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath"};

const char* knownCommand(const char* name) {
  for (const char* c : kCommands)
    if (compareNoCase(name, c) == 0) return c;
  return nullptr;
}

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

std::vector<ScriptProblem> checkScript(const std::string& script) {
  std::vector<ScriptProblem> out;
  std::vector<char> name(kScriptBufferSize), value(kScriptBufferSize);
  int line = 1;
  int blockStart = 0;        // line of the open block's command, 0 when none
  bool blockOpened = false;  // its '{' line was seen
  bool expectBlock = false;  // the line before was a command that reads a block
  const char* pos = script.c_str();
  bool hasValue = false;
  for (const char* next; (next = readLine(pos, name.data(), value.data(), &hasValue)) != nullptr; pos = next) {
    const int at = line;
    line += static_cast<int>(std::count(pos, next, '\n'));
    std::string n = name.data();
    std::string v = value.data();
    if (blockStart != 0 || expectBlock) {
      if (n[0] == '{' && !blockOpened) {
        blockOpened = true;
        expectBlock = false;
        if (blockStart == 0) blockStart = at;
        continue;
      }
      if (n[0] == '}') {
        blockStart = 0;
        blockOpened = false;
        continue;
      }
      if (blockStart != 0) {
        // The module reads a block's lines as script lines too.
        if (const char* c = knownCommand(n.c_str()))
          out.push_back({at, std::string("this line of a text block is also run as the command ") + c});
        continue;
      }
    }
    expectBlock = false;
    if (n.empty() && !hasValue) continue;
    if (n[0] == ';') continue;  // a comment: the module passes over it
    if (n[0] == '}') {
      out.push_back({at, "'}' closes no block"});
      continue;
    }
    const char* c = knownCommand(n.c_str());
    if (c == nullptr) {
      if (blank(n) && !hasValue) continue;
      std::string hint;
      std::string trimmed = n;
      while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
      while (!trimmed.empty() && (trimmed[0] == ' ' || trimmed[0] == '\t')) trimmed.erase(0, 1);
      if (knownCommand(trimmed.c_str()) != nullptr) hint = " (no spaces around the name: the module reads it as is)";
      out.push_back({at, "unknown command '" + n + "'" + hint + "; the module ignores this line"});
      continue;
    }
    std::string cmd = c;
    if ((cmd == "Text" && !hasValue) || cmd == "License") {
      // The lines after it, up to a line starting with '}', are its text.
      expectBlock = true;
      blockStart = at;
      blockOpened = false;
    } else if (cmd == "Silent" && !v.empty() && !(v.size() == 1 && v[0] >= '0' && v[0] <= '9')) {
      out.push_back({at, "Silent takes one digit (Silent=1 or Silent=2); '" + v + "' is read as Silent=2"});
    } else if (cmd == "Overwrite" && !(v.empty() || v == "0" || v == "1" || v == "2")) {
      out.push_back({at, "Overwrite takes 0, 1 or 2, not '" + v + "'"});
    } else if ((cmd == "Path" || cmd == "Setup" || cmd == "Presetup" || cmd == "Title" || cmd == "Shortcut" ||
                cmd == "Delete") &&
               v.empty()) {
      out.push_back({at, cmd + " without a value does nothing"});
    }
  }
  if (blockStart != 0) out.push_back({blockStart, "the text block starting here is never closed with '}'"});
  return out;
}

}  // namespace vekpack
