// Whole runs of the main flow: an installer file (a stand-in module, an
// optional translation block and an archive with a script) is run by
// runInstaller with a scripted front end in a child process, which ends
// with the run's exit code. The tests then look at the file system and at
// what the front end recorded.
#include <gtest/gtest.h>

#include "os/os_shell.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/volume.h"
#include "crypt/decryptor.h"
#include "platform/ui_hooks.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/shell_hooks.h"
#include "shell/translation.h"
#include "shell_fixture.h"
#include "vekpack/builder.h"
#include "vekpack/crypt_hook.h"

namespace {

using vekpack::ArchiveBuilder;
using vekpack::bytesOf;

struct Item {
  std::string name;  // '\' separated, as archived
  std::string data;
  bool folder = false;
  bool badCrc = false;
  bool encrypt = false;
};

class Flow : public ShellTest {
 protected:
  // An installer file: a stand-in module, then `between` (a translation
  // block), then the archive with `script` as its comment. With
  // `encryptHeaders` the password covers the headers too; with
  // `volumeSize` the archive is a volume set whose later volumes lie next
  // to the installer (installerN.v00, ...).
  fs::path installer(const std::string& script, const std::vector<Item>& items, const std::string& between = "",
                     const std::string& password = "", bool encryptHeaders = false, uint64 volumeSize = 0) {
    ArchiveBuilder b;
    std::string prefix = "MZ stand-in module\n" + std::string(2000, '\x90') + between;
    b.main.prefix.assign(prefix.begin(), prefix.end());
    vekpack::PasswordCrypt crypt(password);
    if (!password.empty()) b.setCryptHook(&crypt);
    b.setHeaderEncryption(encryptHeaders);
    vekpack::MemoryVolumes volumes;
    if (volumeSize > 0) b.setVolumes(volumeSize, &volumes);
    // The comment goes before the entries, where the reader looks for it.
    if (!script.empty()) b.addComment(script);
    for (const Item& item : items) {
      if (item.folder) {
        b.addFolder(item.name);
        continue;
      }
      vekpack::Entry e;
      e.name = item.name;
      e.data = bytesOf(item.data);
      e.encrypt = item.encrypt;
      if (item.badCrc) e.fileCrc = 0x12345678;
      b.addFile(e);
    }
    b.addEnd();
    fs::path file = root / ("installer" + std::to_string(++count) + ".exe");
    auto write = [](const fs::path& p, const vekpack::Bytes& bytes) {
      std::ofstream(p, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(file, b.toBytes());
    char name[kNameSize];
    snprintf(name, sizeof(name), "%s", file.string().c_str());
    for (int i = 1; i <= volumes.count(); i++) {
      nextVolumeName(name, true);
      write(name, volumes.volume(i));
    }
    return file;
  }

  // Runs the installer in a child process and checks its exit code; then
  // reads what the front end recorded.
  void run(ScriptedFrontend& window, const fs::path& module, const std::string& arguments, int exitCode) {
    window.recordFile = (root / "record.txt").string();
    fs::remove(window.recordFile);
    std::string commandLine = "\"" + module.string() + "\"" + arguments;
    EXPECT_EXIT(runInstaller(window, commandLine.c_str(), module.string().c_str()), ::testing::ExitedWithCode(exitCode),
                "");
    record.clear();
    std::ifstream in(window.recordFile);
    std::string line;
    while (std::getline(in, line)) {
      size_t tab = line.find('\t');
      record[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
  }

  std::vector<std::string>& rec(const char* kind) { return record[kind]; }

  std::map<std::string, std::vector<std::string>> record;
  int count = 0;
};

TEST_F(Flow, SilentRunExtractsIntoThePathFolder) {
  fs::path module = installer("Path=.\\Inst\r\nText=never shown\r\n",
                              {{"docs", "", true}, {"docs\\a.txt", "alpha"}, {"b.txt", "beta"}});
  ScriptedFrontend window;
  run(window, module, " /s", 0);
  EXPECT_EQ(readFile(work / "Inst/docs/a.txt"), "alpha");
  EXPECT_EQ(readFile(work / "Inst/b.txt"), "beta");
  EXPECT_TRUE(rec("text").empty());  // silent: no intro text, no questions
  EXPECT_TRUE(rec("box").empty());
  // Names read with the system's separator.
  std::string name = os::isWindows() ? "Extracting docs\\a.txt" : "Extracting docs/a.txt";
  std::vector<std::string> expected = {"Extracting docs", name, "Extracting b.txt"};
  EXPECT_EQ(rec("log"), expected);
}

TEST_F(Flow, InteractiveRunShowsTextsAndWaitsForInstall) {
  fs::path module =
      installer("Title=Acme setup\nText=<b>Welcome</b>\nPath=\"" + (root / "dest").string() + "\"\n", {{"f.txt", "x"}});
  ScriptedFrontend window;
  window.commands = {WindowCommand::Install};
  run(window, module, "", 0);
  EXPECT_EQ(rec("title"), std::vector<std::string>{"Acme setup"});
  ASSERT_EQ(rec("text").size(), 2u);  // the default intro, then the script's text over it
  EXPECT_EQ(rec("text")[1], "<b>Welcome</b>");
  EXPECT_EQ(readFile(root / "dest/f.txt"), "x");
}

TEST_F(Flow, ArchiveWithoutCommentShowsTheDefaultIntro) {
  fs::path module = installer("", {{"f.txt", "x"}});
  ScriptedFrontend window;
  window.commands = {WindowCommand::Install};
  run(window, module, "", 0);
  std::string intro;
  // The window's help names its buttons; the terminal's has its own.
  for (int id = os::isWindows() ? 150 : 167; id <= (os::isWindows() ? 155 : 167); id++) intro += " " + text(id);
  EXPECT_EQ(rec("text"), std::vector<std::string>{intro});
  EXPECT_TRUE(fs::exists(work / "f.txt"));
}

TEST_F(Flow, ProgramsRunInOrderWithArguments) {
  std::string pre = recorder("pre", (work / "payload.txt").string());
  std::string post = recorder("post", (work / "payload.txt").string());
  fs::path module =
      installer("Presetup=" + pre + " one\nSetup=" + post + " two\nSetup=" + post + " three\n", {{"payload.txt", "p"}});
  ScriptedFrontend window;
  run(window, module, " /s -x", 0);
  // Presetup was waited for, before the extraction; the Setup programs were
  // started one after the other, after it, and may finish in any order.
  // Each got the module's own arguments and "sfxname".
  std::string m = module.string();
  std::vector<std::string> lines = calls(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], pre + " one /s -x|" + m + "|absent");
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], post + " three /s -x|" + m + "|present");
  EXPECT_EQ(lines[2], post + " two /s -x|" + m + "|present");
}

TEST_F(Flow, ExitCodesOfTheEndings) {
  const std::string inaccessible = windows ? "Q:\\vek\\dest" : "/proc/vek/dest";
  struct Case {
    const char* what;
    std::string script;
    std::vector<Item> items;
    std::string arguments;
    std::vector<WindowCommand> commands;
    int licenseAnswer;
    int exitCode;
    int box;  // string id of the final box's text, 0 for none, -1 for the TempMode question
  };
  const std::string setup = "Setup=" + std::string(windows ? "post.cmd" : "post.sh") + "\n";
  const Case cases[] = {
      {"success", setup, {{"a.txt", "a"}}, " /s", {}, 1, 0, 0},
      {"inaccessible destination", "Path=" + inaccessible + "\n" + setup, {{"a.txt", "a"}}, " /s", {}, 1, 1, 130},
      {"cancel before install", setup, {{"a.txt", "a"}}, "", {WindowCommand::Cancel}, 1, 255, 0},
      {"license declined", "License\n{\nterms\n}\n" + setup, {{"a.txt", "a"}}, "", {}, 0, 255, 0},
      {"temporary mode declined", "TempMode=Go?,T\n" + setup, {{"a.txt", "a"}}, "", {}, 1, 255, -1},
      {"crc error", setup, {{"a.txt", "a", false, true}}, " /s", {}, 1, 3, 132},
      {"cannot create", setup, {{"blocker\\x.txt", "x"}}, " /s", {}, 1, 9, 131},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "calls.txt");
    emptyFolder(work);
    recorder("post", "nothing");
    writeFile(work / "blocker", "a file where a folder is wanted");
    ScriptedFrontend window;
    window.commands.assign(c.commands.begin(), c.commands.end());
    window.licenseAnswer = c.licenseAnswer;
    run(window, installer(c.script, c.items), c.arguments, c.exitCode);
    // Setup runs only after a clean run.
    EXPECT_EQ(calls(c.exitCode == 0 ? 1 : 0).size(), c.exitCode == 0 ? 1u : 0u);
    if (c.box == -1) {
      EXPECT_EQ(rec("box"), std::vector<std::string>{"T: Go?"});
    } else if (c.box == 130) {
      EXPECT_EQ(rec("box"), std::vector<std::string>{"Error: \"" + inaccessible + "\"|folder is not accessible"});
    } else if (c.box != 0) {
      std::string boxText = text(c.box);
      for (char& ch : boxText)
        if (ch == '\n') ch = '|';
      EXPECT_EQ(rec("box"), std::vector<std::string>{"Error: " + boxText});
    } else {
      EXPECT_TRUE(rec("box").empty());
    }
  }
}

TEST_F(Flow, BreakDuringExtraction) {
  std::vector<Item> items;
  for (int i = 0; i < 40; i++) items.push_back({"f" + std::to_string(i) + ".txt", std::string(1000, 'x')});
  fs::path module = installer("Setup=" + recorder("post", "nothing") + "\n", items);
  ScriptedFrontend window;
  window.cancelAtDispatch = 3;
  run(window, module, " /s", 255);
  EXPECT_FALSE(fs::exists(root / "calls.txt"));
}

TEST_F(Flow, ProgressFollowsUnpackedBytes) {
  // Fifty one-byte files take a third of the archive (their headers) but a
  // two-thousandth of the bytes: the bar stays at 0 until the large file.
  std::vector<Item> items;
  for (int i = 0; i < 50; i++) items.push_back({"small" + std::to_string(i) + ".txt", "s"});
  items.push_back({"large.bin", std::string(100000, 'x')});
  ScriptedFrontend window;
  run(window, installer("", items), " /s", 0);
  std::vector<std::string>& progress = rec("progress");
  ASSERT_FALSE(progress.empty());
  for (const std::string& p : progress) EXPECT_TRUE(p == "0" || std::stoi(p) >= 50) << p;
  EXPECT_EQ(progress.back(), "100");
}

TEST_F(Flow, ProgressFollowsUnpackedBytesAcrossVolumes) {
  // The small files fill much of the first volume and the large file runs
  // on through the later ones: counted over the whole set, the bar only
  // rises, and it moves while the later volumes are read.
  std::vector<Item> items;
  for (int i = 0; i < 50; i++) items.push_back({"small" + std::to_string(i) + ".txt", "s"});
  items.push_back({"large.bin", std::string(400000, 'x')});
  ScriptedFrontend window;
  run(window, installer("", items, "", "", false, 65536), " /s", 0);
  EXPECT_EQ(readFile(work / "large.bin"), std::string(400000, 'x'));
  // No ASSERT between runs, and no back() of an empty record: on Windows a
  // death test's child runs the earlier part again without its run.
  std::vector<int> progress;
  for (const std::string& p : rec("progress")) progress.push_back(std::stoi(p));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << ::testing::PrintToString(progress);
  EXPECT_GE(std::count_if(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 100; }), 3)
      << ::testing::PrintToString(progress);
  EXPECT_TRUE(!progress.empty() && progress.back() == 100);

  // A later volume that is not there at the start (it is given when asked
  // for): the total is unknown, and the bar still ends full.
  emptyFolder(work);
  fs::path set = installer("", items, "", "", false, 300000);
  fs::path second = set;
  second.replace_extension(".v00");
  fs::rename(second, root / "elsewhere.v00");
  ScriptedFrontend asked;
  asked.volumes = {(root / "elsewhere.v00").string()};
  run(asked, set, " /s", 0);
  EXPECT_EQ(readFile(work / "large.bin"), std::string(400000, 'x'));
  EXPECT_TRUE(!rec("progress").empty() && rec("progress").back() == "100");
}

TEST_F(Flow, ArchiveThatCannotBeOpenedIsRefusedAtTheStart) {
  // Nothing is asked, shown or written: the log says why, the window
  // offers only Close, and the exit code is the warning that nothing could
  // be extracted.
  const std::string prefix = "MZ stand-in module\n" + std::string(2000, '\x90');
  ArchiveBuilder b;
  b.main.prefix.assign(prefix.begin(), prefix.end());
  b.addComment("Text=never shown\n");
  b.addFile("f.txt", bytesOf("x"));
  b.addEnd();
  std::string damaged(b.toBytes().begin(), b.toBytes().end());
  damaged[prefix.size() + 7 + 2] = 0x7F;  // the main header's type
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no archive", prefix, {"! " + text(kTextUnknownFormat)}},
      {"damaged main header", damaged, {"! " + text(kTextArchiveHeaderCorrupt), "! " + text(kTextUnknownFormat)}},
  };
  for (const Case& c : cases) {
    for (const char* arguments : {"", " /s"}) {
      SCOPED_TRACE(std::string(c.what) + arguments);
      emptyFolder(work);
      fs::path module = root / "refused.exe";
      writeFile(module, c.bytes);
      ScriptedFrontend window;
      window.commands = {WindowCommand::Install};
      run(window, module, arguments, 1);
      EXPECT_EQ(rec("log"), c.log);
      EXPECT_TRUE(rec("text").empty());
      EXPECT_EQ(rec("install"), std::vector<std::string>{text(kTextClose)});
      std::vector<std::string>& controls = rec("control");
      for (int id : {kCancelButton, kDestinationField, kBrowseButton}) {
        EXPECT_NE(std::find(controls.begin(), controls.end(), std::to_string(id) + " off"), controls.end()) << id;
      }
      EXPECT_TRUE(fs::is_empty(work));
    }
  }
}

TEST_F(Flow, WrongHeaderPasswordIsKnownBeforeAnything) {
  fs::path module = installer("Path=.\\inst\n", {{"a.txt", "secret a", false, false, true}}, "", "pw", true);
  std::string again = text(kTextWrongPasswordAgain);
  again.replace(again.find("%s"), 2, module.string());
  // A wrong password, then the right one: asked again at the start.
  ScriptedFrontend window;
  window.passwords = {std::string("wrong"), std::string("pw")};
  run(window, module, " /s", 0);
  EXPECT_EQ(rec("password").size(), 2u);
  EXPECT_EQ(readFile(work / "inst" / "a.txt"), "secret a");
  EXPECT_TRUE(!rec("log").empty() && rec("log")[0] == again) << ::testing::PrintToString(rec("log"));

  // No other password, at a window or in a silent run: the run ends with
  // the wrong password named and exit code 3, before any folder is made.
  for (const char* arguments : {"", " /s"}) {
    SCOPED_TRACE(arguments);
    emptyFolder(work);
    ScriptedFrontend givenUp;
    givenUp.passwords = {std::string("wrong")};
    givenUp.commands = {WindowCommand::Install};
    run(givenUp, module, arguments, 3);
    EXPECT_EQ(rec("password").size(), 2u);
    EXPECT_EQ(rec("log"), (std::vector<std::string>{again, "! Wrong password for " + module.string()}));
    EXPECT_EQ(rec("install"), std::vector<std::string>{text(kTextClose)});
    EXPECT_TRUE(fs::is_empty(work));
  }
}

TEST_F(Flow, DestinationThatCannotBeMadeIsAskedAgain) {
  writeFile(work / "blocker", "a file where a folder is wanted");
  const std::string bad = (work / "blocker" / "sub").string(), good = (work / "good").string();
  ScriptedFrontend window;
  window.typedDestinations = {bad, good};
  window.commands = {WindowCommand::Install, WindowCommand::Install};
  run(window, installer("", {{"f.txt", "x"}}), "", 0);
  EXPECT_EQ(readFile(work / "good" / "f.txt"), "x");
  std::string message = text(kTextCannotCreateDestination);
  message.replace(message.find("%s"), 2, bad);
  EXPECT_EQ(rec("box"), std::vector<std::string>{"Error: " + message});
}

TEST_F(Flow, CancelDuringExtractionAsksFirstAndSaysWhatIsLeft) {
  const fs::path dest = root / "dest";
  std::vector<Item> items;
  for (int i = 0; i < 40; i++) items.push_back({"f" + std::to_string(i) + ".txt", std::string(1000, 'x')});
  fs::path module = installer("Path=\"" + dest.string() + "\"\n", items);
  // Counted without throwing: on Windows a death test's child runs the
  // earlier part again without its run, and finds no folder.
  auto files = [&] {
    int n = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dest, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  };
  // No: the installation goes on.
  ScriptedFrontend goesOn;
  goesOn.commands = {WindowCommand::Install};
  goesOn.cancelAtDispatch = 3;
  goesOn.boxAnswers = {kAnswerNo};
  run(goesOn, module, "", 0);
  EXPECT_EQ(rec("box"), std::vector<std::string>{"Cancel: " + text(kTextStopInstallation)});
  EXPECT_EQ(files(), 40);

  // Yes: it stops. The files written stay, the log says how many and
  // where, and Close ends the run as cancelled.
  fs::remove_all(dest);
  ScriptedFrontend stops;
  stops.commands = {WindowCommand::Install};
  stops.cancelAtDispatch = 3;
  stops.boxAnswers = {kAnswerYes};
  run(stops, module, "", 255);
  int left = files();
  EXPECT_LT(left, 40);
  std::string said = rec("log").empty() ? "" : rec("log").back();
  EXPECT_EQ(said, "! Cancelled. Installed so far: " + std::to_string(left) + " files in " + dest.string());
  EXPECT_EQ(rec("install"), std::vector<std::string>{text(kTextClose)});
}

TEST_F(Flow, FinishedWindowWaitsForCloseUnlessSomethingFollows) {
  const std::string dest = (root / "dest").string();
  const std::string path = "Path=\"" + dest + "\"\n";
  const std::string setup = "Setup=" + std::string(windows ? "post.cmd" : "post.sh") + "\n";
  struct Case {
    const char* what;
    std::string script;
    std::string arguments;
    std::vector<WindowCommand> commands;
    bool waits;  // the window shows the completed state and waits for Close
  };
  const Case cases[] = {
      {"closed with Close", path, "", {WindowCommand::Install, WindowCommand::Install}, true},
      {"closed with Cancel: still a success", path, "", {WindowCommand::Install, WindowCommand::Cancel}, true},
      {"a Setup program follows", path + setup, "", {WindowCommand::Install}, false},
      {"silent switch", path, " /s", {}, false},
      {"script starts and ends by itself", path + "Silent=2\n", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Under Wine with a display, a command script started from a death
    // test's child does not return; the Setup cases of the end-to-end tests
    // cover Windows.
    if (windows && c.script.find("Setup=") != std::string::npos) continue;
    fs::remove(root / "calls.txt");
    fs::remove_all(root / "dest");
    recorder("post", "nothing");
    ScriptedFrontend window;
    window.commands.assign(c.commands.begin(), c.commands.end());
    run(window, installer(c.script, {{"f.txt", "x"}}), c.arguments, 0);
    EXPECT_EQ(readFile(root / "dest/f.txt"), "x");
    std::vector<std::string>& log = rec("log");
    bool said = std::find(log.begin(), log.end(), "The files are in " + dest) != log.end();
    EXPECT_EQ(said, c.waits);
    EXPECT_EQ(rec("install"), c.waits ? std::vector<std::string>{text(kTextClose)} : std::vector<std::string>{});
    // Not back() of an empty record: on Windows a death test's child runs the
    // earlier cases again without their installer runs.
    const std::vector<std::string>& progress = rec("progress");
    EXPECT_TRUE(!progress.empty() && progress.back() == "100");
  }
}

TEST_F(Flow, OverwritePolicies) {
  struct Case {
    const char* script;
    std::vector<int> answers;
    std::vector<std::optional<std::string>> renames;
    int exitCode;
    std::string oldContent;  // of the existing file afterwards
    int prompts;
  };
  const Case cases[] = {
      {"Overwrite=1", {}, {}, 0, "new", 0},
      {"Overwrite=2", {}, {}, 1, "old", 0},  // nothing extracted: a warning
      {"Overwrite=0", {kReplaceYes}, {}, 0, "new", 1},
      {"Overwrite=0", {kReplaceNo}, {}, 1, "old", 1},
      {"Overwrite=0", {kReplaceRename, kReplaceRename}, {std::nullopt, std::string("renamed.txt")}, 0, "old", 2},
      {"Overwrite=0", {kReplaceCancel}, {}, 255, "old", 1},
      {"Overwrite=0", {}, {}, 255, "old", 1},  // no prompt can be shown: Cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove(work / "renamed.txt");
    writeFile(work / "file.txt", "old");
    ScriptedFrontend window;
    window.replaceAnswers.assign(c.answers.begin(), c.answers.end());
    window.renames.assign(c.renames.begin(), c.renames.end());
    run(window, installer(c.script, {{"file.txt", "new"}}), " /s", c.exitCode);
    EXPECT_EQ(readFile(work / "file.txt"), c.oldContent);
    EXPECT_EQ(rec("replace").size(), static_cast<size_t>(c.prompts));
    if (!c.renames.empty()) {
      EXPECT_EQ(readFile(work / "renamed.txt"), "new");
    }
  }
}

TEST_F(Flow, YesToAllAnswersForLaterFiles) {
  writeFile(work / "a.txt", "old");
  writeFile(work / "b.txt", "old");
  ScriptedFrontend window;
  window.replaceAnswers = {kReplaceYesToAll};
  run(window, installer("Overwrite=0", {{"a.txt", "new"}, {"b.txt", "new"}}), " /s", 0);
  EXPECT_EQ(rec("replace").size(), 1u);
  EXPECT_EQ(readFile(work / "b.txt"), "new");
}

TEST_F(Flow, DeleteActsInsideTheDestinationOnly) {
  writeFile(work / "dest/stale.old", "x");
  writeFile(work / "dest/keep.txt", "x");
  writeFile(work / "outside.old", "x");
  fs::path module =
      installer("Path=.\\dest\nDelete=*.old\nDelete=..\\outside.old\nDelete=" + (work / "outside.old").string() + "\n",
                {{"new.old", "fresh"}});
  ScriptedFrontend window;
  run(window, module, " /s", 0);
  EXPECT_FALSE(fs::exists(work / "dest/stale.old"));
  EXPECT_TRUE(fs::exists(work / "dest/keep.txt"));
  EXPECT_EQ(readFile(work / "dest/new.old"), "fresh");  // deleted before the extraction
  EXPECT_TRUE(fs::exists(work / "outside.old"));
}

TEST_F(Flow, ShortcutsPointIntoTheDestination) {
  fs::path module = installer("Path=.\\app\nShortcut=D,run.exe,,My App,Vek Test App\nShortcut=P,run.exe -v,Vek Test\n",
                              {{"run.exe", "program"}});
  char desktop[kNameSize], programs[kNameSize];
  ASSERT_TRUE(os::getSpecialFolder(os::SpecialFolder::Desktop, desktop, sizeof(desktop)));
  ASSERT_TRUE(os::getSpecialFolder(os::SpecialFolder::Programs, programs, sizeof(programs)));
  fs::path link = fs::path(desktop) / (windows ? "Vek Test App.lnk" : "Vek Test App.desktop");
  fs::path menuFolder = fs::path(programs) / "Vek Test";
  fs::path menu = menuFolder / (windows ? "run.exe -v.lnk" : "run.exe -v.desktop");
  fs::remove(link);
  fs::remove_all(menuFolder);
  ScriptedFrontend window;
  run(window, module, " /s", 0);
  std::string entry = readFile(link), menuEntry = readFile(menu);
  fs::remove(link);
  fs::remove_all(menuFolder);
  if (windows) {
    // A shell link holds its target's name, its description and arguments
    // (those as UTF-16 text).
    auto wide = [](const std::string& s) {
      std::string w;
      for (char c : s) w += std::string{c, '\0'};
      return w;
    };
    EXPECT_NE(entry.find("run.exe"), std::string::npos);
    EXPECT_NE(entry.find(wide("My App")), std::string::npos);
    EXPECT_NE(menuEntry.find(wide("-v")), std::string::npos);
  } else {
    EXPECT_NE(entry.find("Comment=My App\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find((work / "app/run.exe").string()), std::string::npos) << entry;
    EXPECT_NE(entry.find("Path=" + (work / "app").string() + "\n"), std::string::npos) << entry;
    EXPECT_NE(menuEntry.find("\"-v\""), std::string::npos) << menuEntry;
  }
}

TEST_F(Flow, SavedDestinationIsReadBackOnTheNextRun) {
  const std::string scriptPath = (root / "default").string();
  fs::path module = installer("SavePath\nOverwrite\nPath=" + scriptPath + "\n", {{"f.txt", "x"}});
  ScriptedFrontend first;
  first.typedDestinations = {(root / "chosen").string()};
  first.commands = {WindowCommand::Install};
  run(first, module, "", 0);
  EXPECT_TRUE(fs::exists(root / "chosen/f.txt"));

  ScriptedFrontend second;
  second.commands = {WindowCommand::Install};
  run(second, module, "", 0);
  EXPECT_EQ(rec("destination"), std::vector<std::string>{(root / "chosen").string()});
  EXPECT_EQ(rec("choice"), (std::vector<std::string>{scriptPath, (root / "chosen").string()}));
  EXPECT_FALSE(fs::exists(root / "default"));
}

TEST_F(Flow, TemporaryFolderIsCreatedAndRemoved) {
  // Setup runs in the folder, so the probe is relative to it.
  std::string check = recorder("check", "tool.txt");
  fs::path module = installer("TempMode\nSetup=" + (work / check).string() + "\n", {{"tool.txt", "t"}});
  ScriptedFrontend window;
  run(window, module, "", 0);  // TempMode starts without waiting for Install
  // The Setup program ran inside the folder (and was waited for); the
  // folder is gone afterwards.
  EXPECT_EQ(calls(1), std::vector<std::string>{check + " |" + module.string() + "|present"});
  std::vector<std::string> destinations = rec("destination");
  ASSERT_EQ(destinations.size(), 1u);
  EXPECT_EQ(fs::path(destinations[0]).parent_path(), temp);
  EXPECT_EQ(fs::path(destinations[0]).filename().string().rfind("VekSFX", 0), 0u) << destinations[0];
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(Flow, PasswordIsAskedOnce) {
  fs::path module =
      installer("", {{"a.txt", "secret a", false, false, true}, {"b.txt", "secret b", false, false, true}}, "", "pw");
  ScriptedFrontend window;
  window.passwords = {std::string("pw")};
  run(window, module, " /s", 0);
  EXPECT_EQ(rec("password").size(), 1u);
  EXPECT_EQ(readFile(work / "b.txt"), "secret b");

  // Cancel in the prompt stops the run over the archive; with nothing
  // extracted the warning code comes first and the break cannot replace it.
  ScriptedFrontend cancelled;
  fs::remove(work / "a.txt");
  fs::remove(work / "b.txt");
  run(cancelled, module, " /s", 1);
  ASSERT_EQ(rec("log").size(), 3u);
  EXPECT_EQ(rec("log")[0], "Extracting a.txt");
  EXPECT_EQ(rec("log")[1], "! Wrong password for a.txt");
  EXPECT_EQ(rec("log")[2].rfind("! Cancelled. Installed so far: 0 files in ", 0), 0u) << rec("log")[2];
  EXPECT_FALSE(fs::exists(work / "a.txt"));
}

// Once extraction ends (before Setup runs) no password is left in memory:
// neither the shell's copy nor the key cache. Where the system shows the
// process limits, a process that held a password leaves no core dump.
TEST_F(Flow, WrongPasswordIsAskedAgainAndNamed) {
  fs::path module = installer("", {{"a.txt", "secret a", false, false, true}}, "", "pw");
  // A wrong password, then the right one: the entry is decoded again.
  ScriptedFrontend window;
  window.passwords = {std::string("wrong"), std::string("pw")};
  run(window, module, " /s", 0);
  EXPECT_EQ(rec("password").size(), 2u);
  EXPECT_EQ(readFile(work / "a.txt"), "secret a");
  EXPECT_EQ(rec("log"),
            (std::vector<std::string>{
                "Extracting a.txt",
                text(kTextWrongPasswordAgain).replace(text(kTextWrongPasswordAgain).find("%s"), 2, "a.txt")}));

  // No other password: the ending names the password, not damaged files.
  ScriptedFrontend givenUp;
  fs::remove(work / "a.txt");
  givenUp.passwords = {std::string("wrong")};
  run(givenUp, module, " /s", 3);
  EXPECT_EQ(rec("password").size(), 2u);
  EXPECT_EQ(rec("box"), std::vector<std::string>{"Error: Wrong password for a.txt"});
}

TEST_F(Flow, PasswordIsWipedOnceExtractionEnds) {
  fs::path module = installer("", {{"a.txt", "secret a", false, false, true}}, "", "pw");
  resetSfxShell();
  SfxShell& s = sfx();
  snprintf(s.modulePath, sizeof(s.modulePath), "%s", module.string().c_str());
  setUiHooks(&shellHooks());
  ScriptedFrontend window;
  window.destination = (root / "dest").string();
  window.passwords = {std::string("pw")};
  s.mainWindow = s.ownerWindow = &window;
  onInstall(window);
  s.mainWindow = s.ownerWindow = nullptr;
  EXPECT_EQ(readFile(root / "dest" / "a.txt"), "secret a");
  ASSERT_EQ(window.passwordPrompts.size(), 1u);

  auto allZero = [](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
  };
  EXPECT_TRUE(allZero(s.password, sizeof(s.password)));
  EXPECT_TRUE(allZero(&keyCache(), sizeof(KeyCache)));

  std::ifstream limits("/proc/self/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max core file size", 0) != 0) continue;
    std::istringstream fields(line.substr(strlen("Max core file size")));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << line;
  }
}

TEST_F(Flow, TranslatedModule) {
  char extracting[9], error[9], close[9];
  translationKey("Extracting %s", nullptr, 's', extracting);
  translationKey("Error", nullptr, 's', error);
  translationKey("Some installation files are corrupt.\nPlease download a fresh copy and retry the installation",
                 nullptr, 's', close);
  std::string block = std::string("**") + "*messages***\r\n" + extracting + "=\"Entpacke %s\"\r\n" + error +
                      "=\"Fehler\"\r\n" + close + "=\"Kaputt.\\nNeu laden\"\r\n";
  fs::path module = installer("", {{"good.txt", "g"}, {"bad.txt", "b", false, true}}, block);
  ScriptedFrontend window;
  run(window, module, " /s", 3);
  ASSERT_FALSE(rec("log").empty());
  EXPECT_EQ(rec("log")[0], "Entpacke good.txt");
  EXPECT_EQ(rec("box"), std::vector<std::string>{"Fehler: Kaputt.|Neu laden"});
}

}  // namespace
