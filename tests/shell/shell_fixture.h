// Test support for the shell: a Frontend double that records what the flow
// shows and answers from queues, and a fixture that gives each test a fresh
// shell state, its own folders for the user's configuration, data, desktop
// and temporary files, and an empty current folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/os_shell.h"
#include "platform/error_handler.h"
#include "platform/memory.h"
#include "platform/string_table.h"
#include "shell/frontend.h"
#include "shell/script.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/translation.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

class ScriptedFrontend : public Frontend {
 public:
  struct Box {
    std::string text, caption;
    int type;
  };

  // What the flow did.
  std::string title, destination, installText, licenseTitle, shownLicense;
  std::vector<std::string> choices, texts, log;  // log lines; error lines start with "! "
  std::vector<Box> boxes;
  std::vector<int> progress;
  std::map<int, bool> enabled;
  std::vector<std::string> replacePrompts, passwordPrompts;
  int licenseShown = 0;
  bool visible = true;

  // Answers. Empty queues answer as a front end without a user would:
  // Cancel for commands and prompts, kAnswerNone for questions, OK for
  // plain boxes.
  std::deque<WindowCommand> commands;
  std::deque<int> boxAnswers;
  std::deque<std::optional<std::string>> passwords;
  std::deque<int> replaceAnswers;
  std::deque<std::optional<std::string>> renames;
  std::deque<std::optional<std::string>> volumes;
  std::deque<std::optional<std::string>> folders;
  int licenseAnswer = 1;
  // Destinations the user types before pressing Install (one per command).
  std::deque<std::string> typedDestinations;
  // The interrupt key pressed at this dispatch (counted from 1); 0: never.
  int cancelAtDispatch = 0;
  int dispatches = 0;
  // Where runEnded writes what was recorded (the run ends the process).
  std::string recordFile;

  WindowCommand waitForCommand() override;
  void setTitle(const char* text) override { title = text; }
  void setDestination(const char* path) override { destination = path; }
  void getDestination(char* out, int size) override;
  void addDestinationChoice(const char* path) override { choices.push_back(path); }
  void enableControl(int id, bool on) override { enabled[id] = on; }
  void setInstallText(const char* text) override { installText = text; }
  void showText(const char* html) override { texts.push_back(html); }
  void clearText() override {}
  void appendLogLine(const char* text, bool error) override { log.push_back((error ? "! " : "") + std::string(text)); }
  void setProgress(int percent) override { progress.push_back(percent); }
  bool isVisible() override { return visible; }
  void show(bool on) override { visible = on; }
  void dispatchOneMessage() override;
  void runEnded(int exitCode) override;
  void save(int exitCode = -1);
  int messageBox(const char* text, const char* caption, int type) override;
  int passwordPrompt(const char* name, char* out) override;
  int nextVolumePrompt(char* name) override;
  int replacePrompt(const char* name, uint64 newSize, uint32 newDosTime) override;
  int renamePrompt(char* name) override;
  int licensePrompt() override;
  void setLicenseTitle(const char* text) override { licenseTitle = text; }
  bool chooseFolder(const char* title, char* out) override;

  bool ended() const { return isEnded(); }
  int endResult() const { return result; }
  bool installQueued() const { return installPosted; }
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name;
  std::optional<std::string> old;
};

// A fresh shell for every test: state reset, private folders for the
// user's configuration, data, desktop and temporary files (HOME, XDG_* and
// TMPDIR on POSIX; TMP and TEMP on Windows, whose other folders are the
// Wine prefix's own), and an empty current folder `work` that is left
// afterwards. The folder's name is the test's, so that a death test child
// that runs the test again (Windows) finds the same files.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one pass over `script` with `window`.
  void pass(const std::string& script, ScriptPass which, Frontend* window = nullptr);
  static std::string readFile(const fs::path& p);
  // Removes what a folder holds (read-only files too), keeping the folder:
  // it may be the current folder of this process or of a death test's parent.
  static void emptyFolder(const fs::path& p);
  static void writeFile(const fs::path& p, const std::string& data);

  // A program (a shell script, or a batch file on Windows) that appends
  // "<name> <arguments>|<sfxname>|<present or absent>" to root/calls.txt,
  // telling whether `probe` exists. Returns its file name (in `work`).
  std::string recorder(const std::string& stem, const std::string& probe);
  // The lines of root/calls.txt, once `lines` of them are there (waits up
  // to 5 seconds for programs that were not waited for).
  std::vector<std::string> calls(size_t lines);

  const bool windows = os::pathSeparator() != '/';
  std::unique_ptr<TempDir> dir;
  fs::path root, home, work, temp;
  fs::path oldCurrent;
  std::vector<std::unique_ptr<ScopedEnv>> env;
};

// Built-in text of a string id.
std::string text(int id);

// --- implementation ---
namespace shell_test {
template <class T>
inline std::optional<T> take(std::deque<T>& q) {
  if (q.empty()) return std::nullopt;
  T v = q.front();
  q.pop_front();
  return v;
}
}  // namespace shell_test
using shell_test::take;

inline WindowCommand ScriptedFrontend::waitForCommand() {
  save();
  if (std::optional<std::string> typed = take(typedDestinations)) destination = *typed;
  return take(commands).value_or(WindowCommand::Cancel);
}

inline void ScriptedFrontend::dispatchOneMessage() {
  if (++dispatches == cancelAtDispatch) onCancel(*this);
}

// Everything recorded so far, written as "kind<TAB>value" lines (line feeds
// inside a value become '|'). Written again at every prompt and at the end,
// since a run can end the process from anywhere.
inline void ScriptedFrontend::save(int exitCode) {
  if (recordFile.empty()) return;
  std::ofstream out(recordFile, std::ios::binary | std::ios::trunc);
  auto put = [&](const char* kind, const std::string& v) {
    std::string flat = v;
    for (char& c : flat)
      if (c == '\n') c = '|';
    out << kind << '\t' << flat << '\n';
  };
  if (exitCode >= 0) put("exit", std::to_string(exitCode));
  put("destination", destination);
  put("title", title);
  for (const std::string& c : choices) put("choice", c);
  for (const std::string& t : texts) put("text", t);
  for (const std::string& l : log) put("log", l);
  for (const Box& b : boxes) put("box", b.caption + ": " + b.text);
  for (const std::string& r : replacePrompts) put("replace", r);
  for (const std::string& p : passwordPrompts) put("password", p);
  if (licenseShown > 0) put("license", shownLicense);
  for (int p : progress) put("progress", std::to_string(p));
  for (const auto& [id, on] : enabled) put("control", std::to_string(id) + (on ? " on" : " off"));
  if (!installText.empty()) put("install", installText);
}

inline void ScriptedFrontend::runEnded(int exitCode) { save(exitCode); }

inline void ScriptedFrontend::getDestination(char* out, int size) { snprintf(out, size, "%s", destination.c_str()); }

inline int ScriptedFrontend::messageBox(const char* text, const char* caption, int type) {
  boxes.push_back({text, caption, type});
  save();
  if ((type & 0x0F) == kBoxOk) return take(boxAnswers).value_or(kAnswerOk);
  return take(boxAnswers).value_or(kAnswerNone);
}

inline int ScriptedFrontend::passwordPrompt(const char* name, char* out) {
  passwordPrompts.push_back(name);
  save();
  std::optional<std::string> answer = take(passwords).value_or(std::nullopt);
  if (!answer) return 0;
  snprintf(out, kPasswordSize, "%s", answer->c_str());
  return 1;
}

inline int ScriptedFrontend::nextVolumePrompt(char* name) {
  std::optional<std::string> answer = take(volumes).value_or(std::nullopt);
  if (!answer) return 0;
  if (!answer->empty()) snprintf(name, kNameSize, "%s", answer->c_str());
  return 1;
}

inline int ScriptedFrontend::replacePrompt(const char* name, uint64, uint32) {
  replacePrompts.push_back(name);
  save();
  return take(replaceAnswers).value_or(kReplaceCancel);
}

inline int ScriptedFrontend::renamePrompt(char* name) {
  std::optional<std::string> answer = take(renames).value_or(std::nullopt);
  if (!answer) return 0;
  snprintf(name, kNameSize, "%s", answer->c_str());
  return 1;
}

inline int ScriptedFrontend::licensePrompt() {
  SfxShell& s = sfx();
  runScript(this, s.scriptText, ScriptPass::License);
  if (s.licenseText == nullptr) return 1;
  licenseShown++;
  shownLicense = s.licenseText;
  heapFree(s.licenseText);
  s.licenseText = nullptr;
  return licenseAnswer;
}

inline bool ScriptedFrontend::chooseFolder(const char*, char* out) {
  std::optional<std::string> answer = take(folders).value_or(std::nullopt);
  if (!answer) return false;
  snprintf(out, kNameSize, "%s", answer->c_str());
  return true;
}

inline ScopedEnv::ScopedEnv(const char* n, const std::string& value) : name(n) {
  char buffer[32768];
  if (os::getEnvironmentVariable(n, buffer, sizeof(buffer))) old = buffer;
  os::setEnvironmentVariable(n, value.c_str());
}

inline ScopedEnv::~ScopedEnv() { os::setEnvironmentVariable(name.c_str(), old ? old->c_str() : nullptr); }

inline void ShellTest::SetUp() {
  resetSfxShell();
  releaseTranslation();
  resetPoll();
  errorHandler().resetErrors();
  // The test points TMP (and the like) into its own folder; a death test
  // child inherits that, and must still find the folder where the parent
  // made it: the first temporary folder is remembered for the children.
  char base[kNameSize * 4];
  if (!os::getEnvironmentVariable("VEK_SHELL_TEST_BASE", base, sizeof(base))) {
    snprintf(base, sizeof(base), "%s", fs::temp_directory_path().string().c_str());
    os::setEnvironmentVariable("VEK_SHELL_TEST_BASE", base);
  }
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.push_back(std::make_unique<ScopedEnv>(name, base));
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir = std::make_unique<TempDir>(std::string("shell-") + info->test_suite_name() + "-" + info->name());
  root = dir->path();
  home = root / "home";
  work = root / "work";
  temp = root / "tmp";
  for (const fs::path& p : {home, work, temp}) fs::create_directories(p);
  env.push_back(std::make_unique<ScopedEnv>("HOME", home.string()));
  env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home / ".config").string()));
  env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (home / ".local/share").string()));
  env.push_back(std::make_unique<ScopedEnv>("XDG_DESKTOP_DIR", (home / "Desktop").string()));
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.push_back(std::make_unique<ScopedEnv>(name, temp.string()));
  oldCurrent = fs::current_path();
  fs::current_path(work);
}

inline void ShellTest::TearDown() {
  fs::current_path(oldCurrent);
  env.clear();
  resetSfxShell();
  dir.reset();
}

inline void ShellTest::pass(const std::string& script, ScriptPass which, Frontend* window) {
  runScript(window, script.c_str(), which);
}

inline std::string ShellTest::readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string ShellTest::recorder(const std::string& stem, const std::string& probe) {
  const fs::path calls = root / "calls.txt";
  if (windows) {
    std::string name = stem + ".cmd";
    writeFile(work / name, "@echo off\r\nif exist \"" + probe + "\" (set f=present) else (set f=absent)\r\necho " +
                               name + " %*^|%sfxname%^|%f%>>\"" + calls.string() + "\"\r\n");
    return name;
  }
  std::string name = stem + ".sh";
  writeFile(work / name, "#!/bin/sh\nif [ -e \"" + probe + "\" ]; then f=present; else f=absent; fi\n" + "echo \"" +
                             name + " $*|$sfxname|$f\" >> \"" + calls.string() + "\"\n");
  fs::permissions(work / name, fs::perms::owner_all, fs::perm_options::add);
  return name;
}

inline std::vector<std::string> ShellTest::calls(size_t lines) {
  std::vector<std::string> result;
  for (int i = 0; i < 500; i++) {
    result.clear();
    std::istringstream in(readFile(root / "calls.txt"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.push_back(line);
    }
    if (result.size() >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return result;
}

inline void ShellTest::emptyFolder(const fs::path& p) {
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(p, ec))
    fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  for (auto& e : fs::directory_iterator(p, ec)) fs::remove_all(e.path(), ec);
}

inline void ShellTest::writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

inline std::string text(int id) { return builtinText(id); }
