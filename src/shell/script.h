// The installer script: the archive comment read as lines of name=value.
// runScript walks the whole text once per ScriptPass and lets only the
// commands of that pass act; lines that are not commands are passed over
// without a word. The line, parameter and block readers are usable alone.
#pragma once

#include "shell/sfx_shell.h"

class Frontend;

// Size of the name, value and parameter buffers of one line.
constexpr int kScriptBufferSize = 4096;
// Size of a text read by readBlock, terminator included.
constexpr int kBlockSize = 65536;

// Runs one pass over `script` (none: nothing happens). `window` is the start
// window, the license window in the License pass, or none in the Setup pass.
void runScript(Frontend* window, const char* script, ScriptPass pass);

// Reads the line at `pos` (none or the end: returns none, outputs empty).
// nameOut (kScriptBufferSize) receives the line; with valueOut
// (kScriptBufferSize) it holds only the part before the first '=', and
// valueOut the rest with %NAME% environment references expanded. Nothing
// is trimmed. Returns the position of the next line.
const char* readLine(const char* pos, char* nameOut, char* valueOut, bool* hasValueOut);

// The parameter at `pos` of a value into `out` (kScriptBufferSize): commas
// separate parameters, double quotes group, a doubled quote is a literal
// one. Returns the next parameter's position, or none after the last.
const char* splitParameter(const char* pos, char* out);

// The block of lines from `pos` up to a line starting with '}' (an opening
// line starting with '{' is skipped), each line with its trailing spaces
// removed and CR LF added. A new heap text (heapFree) of kBlockSize bytes.
char* readBlock(const char* pos);

// In place: "\n" becomes a line feed and "\\" one backslash.
void unescapeText(char* text);
