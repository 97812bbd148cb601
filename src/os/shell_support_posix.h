// Helpers shared by the POSIX files of the shell's OS seam
// (os_*_posix.cpp): narrow text is Windows-1252 inside the system and UTF-8
// outside it (file names, the environment, the terminal), so every value
// that crosses is converted with these; and the folders and whole-file
// reads and writes the configuration store and desktop entries need.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace os {
namespace shell {

std::string ansiToUtf8(const char* s);
// UTF-8 to Windows-1252 into out (size bytes, cut to fit). Characters the
// code page lacks, and broken sequences, become '?'. False when cut.
bool utf8ToAnsi(const char* s, char* out, int size);
// s into out (size bytes); false when it does not fit.
bool copyText(const std::string& s, char* out, int size);
// A native (UTF-8, '/') path from a narrow one; empty when it cannot be made.
std::string nativePath(const char* name);

// The variable's value, or `fallback` when it is unset or empty.
std::string envOr(const char* name, const std::string& fallback);
std::string homeFolder();
std::string configHome();
std::string dataHome();

// Creates every folder of a native path, the last one included.
void makeFolders(const std::string& path);
bool writeWholeFile(const std::string& path, const std::string& data, mode_t mode);
bool readWholeFile(const std::string& path, std::string& data);
// Splits parameters as a command line: spaces separate, double quotes group.
std::vector<std::string> splitArguments(const std::string& text);
// A regular file someone may execute.
bool isExecutableFile(const std::string& path);

}  // namespace shell
}  // namespace os
