// The installer actions: destination rules, saved destinations, the
// temporary folder, programs, deletions and shortcuts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "os/os_shell.h"
#include "shell/actions.h"
#include "shell/sfx_shell.h"
#include "shell_fixture.h"

namespace {

const char sep = os::pathSeparator();

// A path as the system writes it, with the native separator.
std::string native(std::string p) {
  for (char& c : p)
    if (c == '\\' || c == '/') c = sep;
  return p;
}

using Actions = ShellTest;

// Each case runs applyPath on a fresh shell state. The test expects the same destination in three
// places: the frontend's destination, sfx().scriptPath and a choice list holding only that entry.
TEST_F(Actions, PathRules) {
  // The program files folder: the registry's on Windows, the user's data
  // folder on POSIX.
  char folder[kNameSize];
  // The same registry key is asked for on every platform. On POSIX the test expects the answer to
  // be the user's data folder under home.
  ASSERT_TRUE(os::readConfigString(os::ConfigRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                                   "ProgramFilesDir", folder, sizeof(folder)));
  std::string programFiles = folder;
  if (sep == '/') {
    EXPECT_EQ(programFiles, (home / ".local/share").string());
  }
  struct Case {
    const char* value;
    std::string destination;
  };
  const Case cases[] = {
      {".\\Sub", "Sub"},
      {"./Sub", "Sub"},
      {"C:\\Apps\\X", "C:\\Apps\\X"},
      {"\\\\server\\share\\X", "\\\\server\\share\\X"},
      {"/opt/x", "/opt/x"},
      {"App", programFiles + sep + "App"},
      {"\"C:\\My App\"", "C:\\My App"},
      {"C:\\My App\"", "C:\\My App"},
      {"a\"b", programFiles + sep + "a\"b"},
      {"\"", programFiles + sep},
  };
  for (const Case& c : cases) {
    // Without this reset, the scriptPath and choices left by the previous case would carry into
    // the next one.
    resetSfxShell();
    ScriptedFrontend window;
    applyPath(&window, c.value);
    EXPECT_EQ(window.destination, c.destination) << c.value;
    EXPECT_EQ(std::string(sfx().scriptPath), c.destination) << c.value;
    EXPECT_EQ(window.choices, std::vector<std::string>{c.destination}) << c.value;
  }
}

TEST_F(Actions, SavedDestinationNames) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A colon and each separator become '%', so "C:\\Program" gives "C%%Program" and "/home" gives
  // "%home". An empty path gives an empty name.
  const Case cases[] = {{"C:\\Program Files\\App", "C%%Program Files%App"}, {"/home/u/x", "%home%u%x"}, {"", ""}};
  for (const Case& c : cases) {
    char name[kNameSize];
    savedDestinationName(c.path, name, sizeof(name));
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

TEST_F(Actions, SavedDestinationIsOfferedNextTime) {
  // A Path text of its own for each run: the Windows store outlives the test.
  const std::string path = "C:\\Acme\\Tool" + std::to_string(std::random_device()());
  sfx().savePath = true;
  ScriptedFrontend first;
  applyPath(&first, path.c_str());
  EXPECT_EQ(first.destination, path);
  // The saved text holds '=' and a newline, so the round trip checks that both survive the store's
  // format.
  const std::string chosen = (work / "chosen = here\nand there").string();
  saveDestination(chosen.c_str());
  if (sep == '/') {
    EXPECT_TRUE(fs::exists(home / ".config/Morvane SFX.conf"));
  }

  ScriptedFrontend second;
  applyPath(&second, path.c_str());
  EXPECT_EQ(second.destination, chosen);
  // After a save, the saved folder is chosen and both are offered, the Path text first and the
  // saved folder second.
  EXPECT_EQ(second.choices, (std::vector<std::string>{path, chosen}));

  // Another Path text has its own value; without SavePath nothing is read.
  ScriptedFrontend other;
  applyPath(&other, (path + "Other").c_str());
  EXPECT_EQ(other.destination, path + "Other");
  // With savePath off, the value saved earlier for the same Path text is ignored and the Path text
  // is taken as given.
  sfx().savePath = false;
  ScriptedFrontend off;
  applyPath(&off, path.c_str());
  EXPECT_EQ(off.destination, path);
}

TEST_F(Actions, NothingSavedWithoutSavePathOrPath) {
  sfx().savePath = false;
  // The first call has a Path but savePath off; the second has savePath on but an empty Path.
  // Neither may write the config file.
  strcpy(sfx().scriptPath, "C:\\x");
  saveDestination("elsewhere");
  sfx().savePath = true;
  sfx().scriptPath[0] = 0;
  saveDestination("elsewhere");
  EXPECT_FALSE(fs::exists(home / ".config/Morvane SFX.conf"));
}

TEST_F(Actions, TempQuestionForms) {
  struct Case {
    const char* value;
    const char* p1;
    const char* p2;
    const char* question;
    const char* title;
  };
  // When p2 is given, p1 is the question and p2 is the title whole, so "a,b@c" gives the title
  // "b@c". Without p2, p1 is split at its first '@', so "x@y@z" gives "x" and "y@z". A trailing
  // '@' with nothing after it ("q@") keeps p1 whole as the question with no title.
  const Case cases[] = {
      {"Install now?,Setup", "Install now?", "Setup", "Install now?", "Setup"},
      {"Install now?@Setup", "Install now?@Setup", "", "Install now?", "Setup"},
      {"q@", "q@", "", "q@", ""},
      {"a,b@c", "a", "b@c", "a", "b@c"},
      {"x@y@z", "x@y@z", "", "x", "y@z"},
      {"plain", "plain", "", "plain", ""},
  };
  for (const Case& c : cases) {
    char question[kScriptBufferSize], title[kScriptBufferSize];
    splitTempQuestion(c.value, c.p1, c.p2, question, title, kScriptBufferSize);
    EXPECT_STREQ(question, c.question) << c.value;
    EXPECT_STREQ(title, c.title) << c.value;
  }
}

TEST_F(Actions, TempFolderAndQuestion) {
  struct Case {
    const char* value;
    bool silentSwitch;
    std::optional<int> answer;
    bool asked, declined;
  };
  // An empty value asks nothing. A question answered Yes goes on and one answered No declines.
  // With no answer queued, standing for a box that could not be shown, the run also counts as
  // declined. The silent switch skips the box and goes on.
  const Case cases[] = {
      {"", false, std::nullopt, false, false},
      {"Go on?\\nReally,Setup", false, kAnswerYes, true, false},
      {"Go on?@Setup", false, kAnswerNo, true, true},
      {"Go on?", false, std::nullopt, true, true},  // no box could be shown
      {"Go on?", true, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    resetSfxShell();
    sfx().silentSwitch = c.silentSwitch;
    ScriptedFrontend window;
    if (c.answer) window.boxAnswers.push_back(*c.answer);
    char p1[kScriptBufferSize], p2[kScriptBufferSize];
    // The value is split into p1 and p2 here, so prepareTempFolder receives both the raw text and
    // its two parts.
    const char* rest = splitParameter(c.value, p1);
    splitParameter(rest, p2);
    prepareTempFolder(&window, c.value, p1, p2);
    ASSERT_EQ(window.boxes.size(), c.asked ? 1u : 0u) << c.value;
    if (c.asked) {
      EXPECT_EQ(window.boxes[0].type, kBoxYesNo | kBoxIconQuestion);
    }
    EXPECT_EQ(sfx().tempDeclined, c.declined) << c.value;
    // A declined run must set cancelState to 1, end the frontend with result 1, and make no
    // folder.
    EXPECT_EQ(sfx().cancelState, c.declined ? 1 : 0) << c.value;
    EXPECT_EQ(window.ended(), c.declined) << c.value;
    if (c.declined) {
      EXPECT_EQ(window.endResult(), 1);
      EXPECT_TRUE(window.destination.empty()) << c.value;  // no folder made for a run that stops
    } else {
      EXPECT_EQ(fs::path(window.destination).parent_path(), temp) << c.value;
      EXPECT_EQ(window.destination, sfx().tempFolder);
    }
    // Each case removes its folder, so the check after the loop can require temp to be empty.
    removeTempFolder();
  }
  EXPECT_TRUE(fs::is_empty(temp));
  resetSfxShell();
  ScriptedFrontend window;
  window.boxAnswers.push_back(kAnswerYes);
  // In the text, backslash-n becomes a newline. Two backslashes followed by n come out as one
  // backslash and n, giving "Line two\\n".
  prepareTempFolder(&window, "Line one\\nLine two\\\\n,T", "Line one\\nLine two\\\\n", "T");
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].text, "Line one\nLine two\\n");
  EXPECT_EQ(window.boxes[0].caption, "T");
  removeTempFolder();
}

// The folder is new and private whatever another user prepared in the
// temporary folder: names that exist (a folder, a link pointing elsewhere)
// are never taken, and two runs never share a folder.
TEST_F(Actions, TempFolderIsNewAndPrivate) {
  fs::path elsewhere = root / "elsewhere";
  // VekSFX0, a real folder, and VekSFX1, a dangling link, take names the module might try. The
  // test requires that neither is reused and that the link is not followed.
  fs::create_directories(temp / "VekSFX0");
  std::error_code ec;
  // The error code absorbs a failure to make the link, for example where links need extra rights,
  // and the test goes on without it.
  fs::create_directory_symlink(elsewhere, temp / "VekSFX1", ec);  // dangling: "elsewhere" does not exist yet
  std::set<std::string> seen;
  for (int run = 0; run < 3; run++) {
    resetSfxShell();
    ScriptedFrontend window;
    prepareTempFolder(&window, "", "", "");
    fs::path made = window.destination;
    EXPECT_EQ(made.parent_path(), temp);
    EXPECT_EQ(made.filename().string().rfind("VekSFX", 0), 0u) << made;
    // symlink_status looks at the entry itself, so a link to a folder would fail this check.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(made))) << made;  // a real folder, not a link
    EXPECT_TRUE(fs::is_empty(made)) << made;
    // insert returns false for a duplicate, so a folder repeated across the three runs fails here.
    EXPECT_TRUE(seen.insert(made.string()).second) << made;
    if (sep == '/') {
      // Only the owner bits may be set: read, write and execute for the owner alone.
      EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
  }
  // Had the VekSFX1 link been followed to make a folder, "elsewhere" would now exist.
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_empty(temp / "VekSFX0"));
}

// Removal takes the folder this run made, with its content; a link inside
// is removed, never followed. Another folder named like ours is left alone,
// as is everything when the question was declined.
TEST_F(Actions, RemoveTempFolder) {
  fs::path outside = root / "outside";
  writeFile(outside / "keep.txt", "keep");
  for (bool declined : {false, true}) {
    resetSfxShell();
    sfx().tempMode = true;
    ScriptedFrontend window;
    prepareTempFolder(&window, "", "", "");
    fs::path folder = window.destination;
    ASSERT_FALSE(folder.empty());
    writeFile(folder / "sub" / "file.txt", "x");
    std::error_code ec;
    // The link points at outside, which holds keep.txt. Removal must take the link away without
    // deleting keep.txt.
    fs::create_directory_symlink(outside, folder / "sub" / "link", ec);
    fs::create_directories(temp / "VekSFXother");
    // The working folder is inside the folder being removed. When not declined, the test expects
    // the process to end up in temp.
    fs::current_path(folder);
    sfx().tempDeclined = declined;
    removeTempFolder();
    EXPECT_EQ(fs::exists(folder), declined) << declined;
    if (!declined) {
      EXPECT_TRUE(fs::equivalent(fs::current_path(), temp));
    }
    EXPECT_TRUE(fs::exists(temp / "VekSFXother"));
    EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
    // This returns to work before cleanup, so the next round does not start inside a removed
    // folder.
    fs::current_path(work);
    fs::remove_all(folder);
  }
}

TEST_F(Actions, ProgramCommands) {
  // On Windows, a slash right after the program name starts a switch. On POSIX it is part of the
  // path, so "setup.exe/s" has no parameters there.
  const bool slashSwitches = sep != '/';
  struct Case {
    const char* command;
    const char* program;
    const char* parameters;
    bool installVerb;
  };
  // A quoted program keeps the text after the closing quote, leading space included. An unquoted
  // one is split at the first space, which is dropped. An unterminated quote takes the rest of the
  // text as the program. A program ending in .inf, in any letter case, sets the verb to "Install".
  const Case cases[] = {
      {"setup.exe /s", "setup.exe", "/s", false},
      {"\"C:\\My App\\setup.exe\" /s", "C:\\My App\\setup.exe", " /s", false},
      {"\"C:\\My App\\setup.exe\"", "C:\\My App\\setup.exe", "", false},
      {"\"unterminated arg", "unterminated arg", "", false},
      {"install.inf", "install.inf", "", true},
      {"SETUP.INF -q", "SETUP.INF", "-q", true},
      {"a b c", "a", "b c", false},
      {"setup.exe/s", "setup.exe/s", slashSwitches ? "/s" : "", false},
  };
  for (const Case& c : cases) {
    std::string buffer = c.command;
    ProgramCommand pc;
    parseProgramCommand(buffer.data(), pc);
    EXPECT_STREQ(pc.program, c.program) << c.command;
    EXPECT_STREQ(pc.parameters, c.parameters) << c.command;
    EXPECT_EQ(pc.verb != nullptr, c.installVerb) << c.command;
    if (c.installVerb) {
      EXPECT_STREQ(pc.verb, "Install");
    }
  }
}

class Programs : public ShellTest {
 protected:
  // An executable script that records its arguments and "sfxname".
  fs::path recorder(const std::string& name) {
    fs::path p = work / name;
    // The script writes its arguments, a bar and $sfxname into name.out. A test can then see both
    // what runProgram passed and the environment it set.
    writeFile(p, "#!/bin/sh\necho \"$*|$sfxname\" > \"" + (work / (name + ".out")).string() + "\"\n");
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return p;
  }
  static bool waitFor(const fs::path& p) {
    // This polls every 10 ms for up to 500 tries, about 5 s. The extra 20 ms gives the writer time
    // to finish its line after the file appears.
    for (int i = 0; i < 500 && !fs::exists(p); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(p);
  }
};

TEST_F(Programs, PresetupWaitsAndPassesArguments) {
  if (sep != '/') GTEST_SKIP() << "programs are started through the shell on Windows";
  recorder("pre.sh");
  ScopedEnv name("sfxname", "/path/of/module");
  strcpy(sfx().commandTail, " /s");
  char command[kScriptBufferSize] = "pre.sh one \"two words\"";
  // Passing true waits for the program, so the output is read at once without polling. "two words"
  // arrives as one argument, $* joins everything with spaces, and commandTail " /s" comes last.
  runProgram(command, sizeof(command), true);
  // Waited for: the output is there at once.
  EXPECT_EQ(readFile(work / "pre.sh.out"), "one two words /s|/path/of/module\n");
}

TEST_F(Programs, SetupStartsWithoutWaiting) {
  if (sep != '/') GTEST_SKIP() << "programs are started through the shell on Windows";
  recorder("setup.sh");
  ScopedEnv name("sfxname", "/m");
  strcpy(sfx().commandTail, "/x");  // no leading space: one is added
  char command[kScriptBufferSize] = "setup.sh";
  // Passing false does not wait, so the test has to poll for the output file.
  runProgram(command, sizeof(command), false);
  ASSERT_TRUE(waitFor(work / "setup.sh.out"));
  EXPECT_EQ(readFile(work / "setup.sh.out"), "/x|/m\n");
}

TEST_F(Programs, MissingPresetupRunsNothing) {
  auto start = std::chrono::steady_clock::now();
  char command[kScriptBufferSize] = "missing.exe";
  runProgram(command, sizeof(command), true);
  // Waiting is on, yet the call must return within 150 ms, because no process was started to wait
  // for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(Actions, DeleteMaskSafety) {
  struct Case {
    const char* mask;
    bool safe;
  };
  // A ".." inside a name ("a..b") is allowed. An empty mask, a rooted or drive path (even
  // drive-relative "C:x") and any ".." component are refused.
  const Case cases[] = {{"*.log", true}, {"sub\\*.tmp", true},   {"sub/x", true}, {"a..b", true},
                        {"", false},     {"..\\x", false},       {"../x", false}, {"sub\\..\\x", false},
                        {"\\x", false},  {"/etc/passwd", false}, {"C:x", false},  {"C:\\x", false},
                        {"..", false},   {"a/..", false}};
  for (const Case& c : cases) EXPECT_EQ(isSafeDeleteMask(c.mask), c.safe) << c.mask;
}

TEST_F(Actions, DeleteMatching) {
  struct Case {
    const char* mask;
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {"*.log", {"a.log", "b.log"}},      {"sub", {"sub"}},        {"sub\\*.tmp", {"sub/x.tmp"}},
      {"readonly.txt", {"readonly.txt"}}, {"..\\outside.txt", {}}, {"nothing*", {}},
  };
  // Each case starts from these same files in an emptied work folder, plus outside.txt one level
  // up.
  const std::vector<std::string> files = {"a.log", "b.log", "c.txt", "sub/x.tmp", "sub/y.txt", "readonly.txt"};
  for (const Case& c : cases) {
    emptyFolder(work);
    for (const std::string& f : files) writeFile(work / f, "data");
    writeFile(root / "outside.txt", "keep");
    // readonly.txt is made read-only, yet the "readonly.txt" case still expects it to be deleted.
    fs::permissions(work / "readonly.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    deleteMatching(c.mask);
    for (const std::string& f : files) {
      bool expectGone = false;
      // A gone entry also covers everything under it, so "sub" counts both sub/x.tmp and sub/y.txt
      // as gone.
      for (const std::string& g : c.gone)
        if (f == g || f.rfind(g + "/", 0) == 0) expectGone = true;
      EXPECT_EQ(!fs::exists(work / f), expectGone) << c.mask << ": " << f;
    }
    // outside.txt must survive every case, including "..\\outside.txt", whose mask the safety
    // rules refuse.
    EXPECT_TRUE(fs::exists(root / "outside.txt")) << c.mask;
  }
}

TEST_F(Actions, ShortcutPlans) {
  writeFile(work / "app.exe", "x");
  writeFile(work / "tools" / "x.exe", "x");
  writeFile(work / "my app" / "run.exe", "x");
  // full builds the expected absolute target with native separators, the same form that native
  // gives the plan.
  auto full = [&](const std::string& p) { return native((work / p).string()); };
  auto special = [](os::SpecialFolder which) {
    char folder[kNameSize];
    EXPECT_TRUE(os::getSpecialFolder(which, folder, sizeof(folder)));
    return fs::path(folder);
  };
  fs::path desktop = special(os::SpecialFolder::Desktop), programs = special(os::SpecialFolder::Programs);
  fs::path startMenu = special(os::SpecialFolder::StartMenu), startup = special(os::SpecialFolder::Startup);
  struct Case {
    const char* kind;
    std::string target;
    const char* subfolder;
    const char* name;
    bool ok;
    std::string planTarget, arguments;
    fs::path linkFile;
  };
  const std::string quoted = "\"" + (work / "my app" / "run.exe").string() + "\" -x";
  // The letters pick folders: D is the desktop, P or p the programs folder, S the start menu and t
  // startup. An unknown "x" falls back to the desktop. Without a name, the link takes the target
  // text with its arguments ("x.exe -v.lnk"). A name already ending in .LNK gets no second
  // extension. A missing target is kept whole, with no arguments split off. A name with ".." parts
  // keeps only its last part. A climbing or absolute subfolder, or a name that is just "..", fails
  // the plan.
  const Case cases[] = {
      {"D", "app.exe", "", "App", true, full("app.exe"), "", desktop / "App.lnk"},
      {"P", "tools\\x.exe -v", "Tools", "", true, full("tools/x.exe"), "-v", programs / "Tools" / "x.exe -v.lnk"},
      {"p", "tools/x.exe /v", "", "X", true, full("tools/x.exe"), "/v", programs / "X.lnk"},
      {"S", quoted, "", "Run.LNK", true, full("my app/run.exe"), " -x", startMenu / "Run.LNK"},
      {"t", "app.exe", "", "", true, full("app.exe"), "", startup / "app.exe.lnk"},
      {"x", "missing.exe  -a", "", "M", true, full("missing.exe  -a"), "", desktop / "M.lnk"},
      {"D", "app.exe", "", "..\\..\\evil", true, full("app.exe"), "", desktop / "evil.lnk"},
      {"D", "app.exe", "..\\..\\up", "App", false, "", "", ""},
      {"D", "app.exe", "/etc", "App", false, "", "", ""},
      {"D", "app.exe", "C:\\Windows", "App", false, "", "", ""},
      {"D", "app.exe", "", "..", false, "", "", ""},
  };
  for (const Case& c : cases) {
    ShortcutPlan plan;
    bool ok = planShortcut(c.kind, c.target.c_str(), c.subfolder, c.name, plan);
    EXPECT_EQ(ok, c.ok) << c.target << " / " << c.subfolder << " / " << c.name;
    // A refused plan has no fields to check.
    if (!ok) continue;
    EXPECT_EQ(native(plan.target), c.planTarget) << c.target;
    EXPECT_STREQ(plan.arguments, c.arguments.c_str()) << c.target;
    EXPECT_EQ(native(plan.linkFile), native(c.linkFile.string())) << c.target;
  }
}

TEST_F(Actions, SpecialFoldersOnPosix) {
  if (sep != '/') GTEST_SKIP() << "the system's own folders on Windows";
  struct Case {
    os::SpecialFolder which;
    fs::path folder;
  };
  // These are the expected defaults under the fixture's home. Programs and StartMenu share one
  // folder.
  const Case cases[] = {{os::SpecialFolder::Desktop, home / "Desktop"},
                        {os::SpecialFolder::Programs, home / ".local/share/applications"},
                        {os::SpecialFolder::StartMenu, home / ".local/share/applications"},
                        {os::SpecialFolder::Startup, home / ".config/autostart"}};
  for (const Case& c : cases) {
    char folder[kNameSize];
    ASSERT_TRUE(os::getSpecialFolder(c.which, folder, sizeof(folder)));
    EXPECT_EQ(fs::path(folder), c.folder);
  }
  // Without XDG_DESKTOP_DIR the user's folder names file decides.
  ScopedEnv noDesktop("XDG_DESKTOP_DIR", "");
  // $HOME in this file must be expanded to the fixture's home folder.
  writeFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  char folder[kNameSize];
  os::getSpecialFolder(os::SpecialFolder::Desktop, folder, sizeof(folder));
  EXPECT_EQ(fs::path(folder), home / "Schreibtisch");
}

TEST_F(Actions, ShortcutBecomesADesktopEntry) {
  if (sep != '/') GTEST_SKIP() << "shell links are checked under Wine";
  writeFile(work / "app.exe", "x");
  fs::permissions(work / "app.exe", fs::perms::owner_all, fs::perm_options::add);
  createShortcut("P", "app.exe --fast", "Acme Tools", "My App", "App", "icon.ico");
  fs::path entry = home / ".local/share/applications/Acme Tools/App.desktop";
  ASSERT_TRUE(fs::exists(entry));
  std::string text = readFile(entry);
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
  // Exec quotes the program path and each argument on their own. Path is the folder that holds the
  // program.
  EXPECT_NE(text.find("Exec=\"" + (work / "app.exe").string() + "\" \"--fast\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + work.string() + "\n"), std::string::npos) << text;
  // The link file takes the name "App" and lands in the "Acme Tools" subfolder. "My App" becomes
  // the Comment line.
  EXPECT_NE(text.find("Name=App\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Comment=My App\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Icon=icon.ico\n"), std::string::npos) << text;
}

}  // namespace
