// Starting programs on POSIX: posix_spawn with the parameters split as a
// command line, a program name looked up on PATH, documents and folders
// handed to xdg-open; waiting for and reaping children.
#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/os_shell.h"
#include "os/posix_support.h"
#include "os/shell_support_posix.h"

extern char** environ;

namespace os {

using namespace shell;

namespace {

bool findInPath(const std::string& name, std::string& found) {
  std::string path = envOr("PATH", "/usr/bin:/bin");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool spawn(const std::vector<std::string>& args, ProcessHandle* process) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // What this process wrote comes before what the program writes.
  flushOutput();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    errno = rc;
    posix::setLastErrorFromErrno();
    return false;
  }
  if (process != nullptr) *process = pid;
  return true;
}

}  // namespace

bool startProgram(const char* file, const char* parameters, const char* verb, bool errorDialogs,
                  ProcessHandle* process) {
  if (process != nullptr) *process = kNoProcess;
  std::string program = nativePath(file);
  if (program.empty()) return false;
  std::vector<std::string> args;
  struct stat st;
  bool exists = stat(program.c_str(), &st) == 0;
  std::string found;
  if (isExecutableFile(program)) {
    args.push_back(program);
  } else if (!exists && program.find('/') == std::string::npos && findInPath(program, found)) {
    args.push_back(found);
  } else if (exists && findInPath("xdg-open", found)) {
    // A document or a folder: the desktop's own choice of program opens it.
    return spawn({found, program}, process);
  } else {
    errno = exists ? EACCES : ENOENT;
    posix::setLastErrorFromErrno();
    return false;
  }
  if (parameters != nullptr)
    for (const std::string& a : splitArguments(ansiToUtf8(parameters))) args.push_back(a);
  return spawn(args, process);
}

bool isProgramFile(const char* path) {
  std::string native = nativePath(path);
  return !native.empty() && isExecutableFile(native);
}

void waitForInputIdle(ProcessHandle, uint32) {}

bool waitForProcess(ProcessHandle process, uint32 milliseconds) {
  if (process == kNoProcess) return true;
  for (uint32 waited = 0;; waited += 10) {
    int status;
    pid_t rc = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    if (rc == static_cast<pid_t>(process)) return true;
    if (rc < 0 && errno != EINTR) return true;  // not ours to wait for, or gone
    if (waited >= milliseconds) return false;
    sleep(10);
  }
}

void closeProcess(ProcessHandle process) {
  // Reap the child if it has ended; one still running is left to itself.
  if (process != kNoProcess) waitpid(static_cast<pid_t>(process), nullptr, WNOHANG);
}

}  // namespace os
