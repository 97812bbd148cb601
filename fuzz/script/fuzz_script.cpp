// Fuzz target for the installer script: the input is an archive comment,
// read by the line, parameter and block readers and run through the passes
// that only parse and collect (Prepare, Display and License, with no
// window): what they gather (flags, intro text, license text, destination)
// stays in the shell record, which is reset for every input. The passes that
// delete, create folders and shortcuts or start programs are not run: they
// get the same parsing in every pass anyway.
//
// Scripts must cost time and memory in proportion to their size: run it with
// -timeout and -rss_limit_mb (fuzz/README.md).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/memory.h"
#include "shell/script.h"
#include "shell/sfx_shell.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The destination lookup reads the per-user configuration store: point it
  // at nothing, so that no file is read and every run is the same.
  setenv("HOME", "/nonexistent/vek-fuzz", 1);
  setenv("XDG_CONFIG_HOME", "/nonexistent/vek-fuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The shell holds the comment as text with a terminating zero.
  std::string script(reinterpret_cast<const char*>(data), size);
  script.push_back(0);
  const char* text = script.c_str();

  // The readers on their own, over every line.
  static char name[kScriptBufferSize], value[kScriptBufferSize], param[kScriptBufferSize];
  bool hasValue = false;
  int lines = 0;
  for (const char* pos = text; (pos = readLine(pos, name, value, &hasValue)) != nullptr && lines < 64; lines++) {
    for (const char* p = value; p != nullptr && *p != 0;) p = splitParameter(p, param);
    char* block = readBlock(pos);
    unescapeText(block);
    heapFree(block);
  }

  resetSfxShell();
  for (ScriptPass pass : {ScriptPass::Prepare, ScriptPass::Display, ScriptPass::License}) {
    runScript(nullptr, text, pass);
  }
  SfxShell& s = sfx();
  if (s.introText != nullptr) unescapeText(s.introText);
  resetSfxShell();
  return 0;
}
