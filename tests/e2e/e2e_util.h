// Helpers shared by the end-to-end tests: files and trees on disk, and
// commands run through the system's shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

// The module finds its archive only within its first 512 KiB.
constexpr uint64_t kMarkerSearchLimit = 512 * 1024;

inline std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void writeFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << content;
}

// Files with their content and folders as "/", by '/'-separated relative path.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> result;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    result[fs::relative(e.path(), root).generic_string()] = e.is_directory() ? "/" : readFile(e.path());
  }
  return result;
}

// The exit code of a std::system result.
inline int exitStatus(int status) {
#ifdef WEXITSTATUS
  return WEXITSTATUS(status);
#else
  return status;
#endif
}

// A command run from `where`, which the shell inherits as its current folder.
// The leading "cd ." keeps the quoting rules of both shells alike (cmd drops a
// leading quote otherwise).
//
// cmd answers 9009 when it cannot start a program. Under Wine that happens now
// and then for an executable the test has only just written, so the start is
// tried again a few times; no test expects 9009 from a program of its own.
inline int run(const fs::path& where, const std::string& command) {
  constexpr int kCannotStart = 9009;
  fs::current_path(where);
  std::string line = "cd . && " + command;
  int status = exitStatus(std::system(line.c_str()));
  for (int attempt = 0; status == kCannotStart && attempt < 5; attempt++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200 << attempt));
    status = exitStatus(std::system(line.c_str()));
  }
  return status;
}

}  // namespace e2e
