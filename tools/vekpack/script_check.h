// Checks an installer script (the archive comment of an installer) at pack
// time, line by line with the module's own line reader, for mistakes the
// module passes over without a word: unknown or misspelt commands, blocks
// that are never closed, values the module does not understand, and lines
// of a text block that the module also runs as commands.
#pragma once

#include <string>
#include <vector>

namespace vekpack {

// One finding: the line (from 1) and what is wrong there.
struct ScriptProblem {
  int line;
  std::string text;
};

// `script` is the script's text (UTF-8 or the code page's bytes).
std::vector<ScriptProblem> checkScript(const std::string& script);

}  // namespace vekpack
