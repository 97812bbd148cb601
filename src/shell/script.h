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
// Most intro text one script can collect, terminator included: 256 KiB.
// A Text line without '}' after it takes every following line, and each such
// line is read again as a script line, so N bare Text lines would collect
// about N * N / 2 lines. Past the cap further Text blocks are not read at
// all, so a pass costs time in proportion to the script (each block read
// stops when it has filled the remaining room) and memory within the cap.
constexpr size_t kMaxIntroText = 256 * 1024;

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
// removed and CR LF added. A new heap text (heapFree) of `limit` bytes (at
// most kBlockSize), terminator included; reading stops once it is full.
char* readBlock(const char* pos, size_t limit = kBlockSize);

// In place: "\n" becomes a line feed and "\\" one backslash.
void unescapeText(char* text);
