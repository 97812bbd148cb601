// The windowed front end under a real window system (Wine in CI): the start
// window's pane, log and controls, the modal start window driven through
// its buttons, and the prompts answered the way a user would answer them.
// Without a display nothing can be shown and the tests are skipped.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "os/os_shell.h"
#include "shell/dialog_texts.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/shell_hooks.h"
#include "shell/translation.h"
#include "shell/ui/ui_test_access.h"
#include "shell/ui/window_frontend.h"
#include "support/temp_dir.h"
#include "vekpack/builder.h"

namespace {

// What the current test does with each dialog that opens.
std::function<void(const std::string&, void*)> gOnDialog;
std::string gDialogsSeen;

void onDialog(const char* name, void* dialog) {
  gDialogsSeen += std::string(name) + ";";
  if (gOnDialog) gOnDialog(name, dialog);
}

std::string itemText(void* dialog, int id) {
  char text[4096] = "";
  dialogItemText(dialog, id, text, sizeof(text));
  return text;
}

std::string sizeLine(int32_t value) {
  char number[24];
  formatNumber(value, number, os::thousandsSeparator());
  return std::string(number) + " bytes";
}

class WindowFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WindowFrontend::windowsAvailable()) GTEST_SKIP() << "no window system";
    resetSfxShell();
    setUiHooks(&shellHooks());
    setDialogHook(onDialog);
    gOnDialog = nullptr;
    gDialogsSeen.clear();
  }
  void TearDown() override {
    setDialogHook(nullptr);
    gOnDialog = nullptr;
    resetSfxShell();
  }

  // Answers the next dialog by setting control texts and pressing a button.
  void answer(std::initializer_list<std::pair<int, const char*>> texts, int button) {
    std::vector<std::pair<int, std::string>> copy;
    for (auto& t : texts) copy.emplace_back(t.first, t.second);
    gOnDialog = [copy, button](const std::string&, void* dialog) {
      for (auto& t : copy) setDialogItemText(dialog, t.first, t.second.c_str());
      pressDialogButton(dialog, button);
    };
  }

  WindowFrontend window;
};

TEST_F(WindowFrontendTest, PaneShowsIntroThenLogWithErrorLinesInBoldDarkRed) {
  ASSERT_TRUE(window.createWindow());
  void* w = window.windowHandle();

  // Plain text keeps its lines and spaces; HTML shows as its laid-out text.
  window.showText("first\r\n\r\nsecond   line");
  EXPECT_EQ(itemText(w, 103), "first\r\n\r\nsecond   line");
  window.showText("<p>Press <b>Install</b> &amp; wait</p>tail");
  EXPECT_EQ(itemText(w, 103), "Press Install & wait\r\n\r\ntail");

  // The first log line replaces the intro text; an error line is bold dark
  // red and the lines after it are plain again.
  window.appendLogLine("Extracting a", false);
  window.appendLogLine("CRC failed in a", true);
  window.appendLogLine("Extracting b", false);
  std::string log = itemText(w, 103);
  EXPECT_EQ(log, "Extracting a\r\nCRC failed in a\r\nExtracting b\r\n");

  struct Case {
    const char* text;
    bool bold;
    long colour;
  } cases[] = {{"Extracting a", false, -1}, {"CRC failed in a", true, 0x0000A0}, {"Extracting b", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Rich edit positions count a line end as one character.
    std::string before = log.substr(0, log.find(c.text));
    int position = static_cast<int>(before.size());
    for (char ch : before) position -= ch == '\n' ? 1 : 0;
    bool bold = false;
    long colour = 0;
    ASSERT_TRUE(paneCharFormat(w, position + 2, &bold, &colour));
    EXPECT_EQ(bold, c.bold);
    EXPECT_EQ(colour, c.colour);
  }
  window.destroyWindow();
}

TEST_F(WindowFrontendTest, ControlsFollowTheFlow) {
  ASSERT_TRUE(window.createWindow());
  void* w = window.windowHandle();
  window.setDestination("C:\\Program Files\\Demo");
  char destination[kNameSize];
  window.getDestination(destination, sizeof(destination));
  EXPECT_STREQ(destination, "C:\\Program Files\\Demo");

  window.setTitle("Demo setup");
  window.setInstallText("Close");
  char caption[256];
  ASSERT_TRUE(dialogCaption(w, caption, sizeof(caption)));
  EXPECT_STREQ(caption, "Demo setup");
  EXPECT_EQ(itemText(w, kInstallButton), "&Close");  // with its access key

  for (int id : {kInstallButton, kDestinationField, kBrowseButton}) {
    window.enableControl(id, false);
    EXPECT_FALSE(isDialogItemEnabled(w, id)) << id;
    window.enableControl(id, true);
    EXPECT_TRUE(isDialogItemEnabled(w, id)) << id;
  }
  window.destroyWindow();
}

TEST_F(WindowFrontendTest, StartWindowRunsTheHandlersOfItsButtons) {
  // A module without an archive is refused at the start: the reader's
  // error is the log in the pane, the destination is the current folder,
  // and the window offers only Close, which ends it.
  TempDir dir;
  dir.writeFile("module.exe", "no archive here");
  snprintf(sfx().modulePath, sizeof(sfx().modulePath), "%s", dir.name("module.exe").c_str());
  std::string pane, destination, install;
  bool visible = false, cancel = true, browse = true, field = true;
  gOnDialog = [&](const std::string& name, void* dialog) {
    if (name != "STARTDLG") return;
    pane = itemText(dialog, 103);
    destination = itemText(dialog, kDestinationField);
    install = itemText(dialog, kInstallButton);
    cancel = isDialogItemEnabled(dialog, kCancelButton);
    browse = isDialogItemEnabled(dialog, kBrowseButton);
    field = isDialogItemEnabled(dialog, kDestinationField);
    visible = window.isVisible();
    pressDialogButton(dialog, kInstallButton);
  };
  EXPECT_EQ(window.runModal(), 1);
  EXPECT_EQ(gDialogsSeen, "STARTDLG;");
  EXPECT_TRUE(visible);
  EXPECT_EQ(pane, std::string(shellHooks().loadText(120)) + "\r\n");
  char folder[kNameSize];
  os::getCurrentFolder(folder, sizeof(folder));
  EXPECT_EQ(destination, folder);
  EXPECT_EQ(install, "&Close");
  EXPECT_FALSE(cancel);
  EXPECT_FALSE(browse);
  EXPECT_FALSE(field);
  EXPECT_EQ(sfx().cancelState, 0);
  EXPECT_EQ(window.windowHandle(), nullptr);
}

TEST_F(WindowFrontendTest, FinishedInstallationSaysWhereAndOffersClose) {
  // No Setup program follows: after Install the window stays, its log says
  // where the files are, Install reads Close, and Close ends it as a success.
  TempDir dir;
  vekpack::ArchiveBuilder b;
  std::string prefix = "MZ stand-in module\n" + std::string(2000, '\x90');
  b.main.prefix.assign(prefix.begin(), prefix.end());
  b.addFile("f.txt", vekpack::bytesOf("x"));
  b.addEnd();
  std::vector<byte> bytes = b.toBytes();
  dir.writeFile("module.exe", std::string(bytes.begin(), bytes.end()));
  SfxShell& s = sfx();
  snprintf(s.modulePath, sizeof(s.modulePath), "%s", dir.name("module.exe").c_str());
  char current[kNameSize];
  os::getCurrentFolder(current, sizeof(current));

  ASSERT_TRUE(window.createWindow());
  s.mainWindow = s.ownerWindow = &window;
  void* w = window.windowHandle();
  std::string destination = dir.name("dest");
  window.setDestination(destination.c_str());
  onInstall(window);
  EXPECT_EQ(dir.readFile("dest\\f.txt"), "x");
  EXPECT_FALSE(window.isEnded());
  std::string log = itemText(w, 103);
  EXPECT_NE(log.find("The files are in " + destination), std::string::npos) << log;
  EXPECT_EQ(itemText(w, kInstallButton), "&Close");
  EXPECT_TRUE(isDialogItemEnabled(w, kInstallButton));
  onInstall(window);
  EXPECT_TRUE(window.isEnded());
  EXPECT_EQ(window.windowResult(), 1);
  EXPECT_EQ(s.cancelState, 0);
  window.destroyWindow();
  os::setCurrentFolder(current);
}

// Message boxes are the system's own: a hook on this thread's windows
// answers them the way a user would and keeps their captions.
HHOOK gBoxHook = nullptr;
int gBoxAnswer = IDOK;
std::string gBoxCaptions;

LRESULT CALLBACK answerBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t cls[16] = L"";
    // A box is a dialog owned by the start window (which has no owner).
    if (GetClassNameW(box, cls, 16) > 0 && lstrcmpW(cls, L"#32770") == 0 && GetWindow(box, GW_OWNER) != nullptr) {
      char caption[256] = "";
      dialogCaption(box, caption, sizeof(caption));
      gBoxCaptions += std::string(caption) + ";";
      PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(gBoxAnswer), 0);
    }
  }
  return CallNextHookEx(gBoxHook, code, wParam, lParam);
}

TEST_F(WindowFrontendTest, CancelDuringTheExtractionAsksFirst) {
  // Cancel pressed while the files are written: the window asks whether to
  // stop; No lets the installation finish.
  TempDir dir;
  vekpack::ArchiveBuilder b;
  std::string prefix = "MZ stand-in module\n" + std::string(2000, '\x90');
  b.main.prefix.assign(prefix.begin(), prefix.end());
  for (int i = 0; i < 20; i++) b.addFile("f" + std::to_string(i) + ".txt", vekpack::bytesOf(std::string(1000, 'x')));
  b.addEnd();
  std::vector<byte> bytes = b.toBytes();
  dir.writeFile("module.exe", std::string(bytes.begin(), bytes.end()));
  SfxShell& s = sfx();
  snprintf(s.modulePath, sizeof(s.modulePath), "%s", dir.name("module.exe").c_str());
  char current[kNameSize];
  os::getCurrentFolder(current, sizeof(current));

  ASSERT_TRUE(window.createWindow());
  s.mainWindow = s.ownerWindow = &window;
  window.setDestination(dir.name("dest").c_str());
  gBoxAnswer = IDNO;
  gBoxCaptions.clear();
  gBoxHook = SetWindowsHookExW(WH_CBT, answerBox, nullptr, GetCurrentThreadId());
  ASSERT_NE(gBoxHook, nullptr);
  pressDialogButton(window.windowHandle(), kCancelButton);
  resetPoll();
  onInstall(window);
  UnhookWindowsHookEx(gBoxHook);
  gBoxHook = nullptr;
  EXPECT_EQ(gBoxCaptions, "Cancel;");
  EXPECT_EQ(s.cancelState, 0);
  EXPECT_EQ(dir.readFile("dest\\f19.txt"), std::string(1000, 'x'));
  EXPECT_TRUE(s.completed);
  window.destroyWindow();
  os::setCurrentFolder(current);
}

TEST_F(WindowFrontendTest, PasswordPrompt) {
  char password[kPasswordSize] = "";
  answer({{101, "s3cret"}}, kInstallButton);
  EXPECT_EQ(window.passwordPrompt("docs\\a.txt", password), 1);
  EXPECT_STREQ(password, "s3cret");

  std::string shown;
  gOnDialog = [&](const std::string&, void* dialog) {
    shown = itemText(dialog, 102);
    pressDialogButton(dialog, kCancelButton);
  };
  EXPECT_EQ(window.passwordPrompt("docs\\b.txt", password), 0);
  EXPECT_EQ(shown, "docs\\b.txt");
  EXPECT_EQ(gDialogsSeen, "GETPASSWORD1;GETPASSWORD1;");
}

TEST_F(WindowFrontendTest, NextVolumeAndRenamePrompts) {
  char name[kNameSize] = "setup.part2.bin";
  std::string shown;
  gOnDialog = [&](const std::string&, void* dialog) {
    shown = itemText(dialog, 101);
    setDialogItemText(dialog, 101, "D:\\setup.part2.bin");
    pressDialogButton(dialog, kInstallButton);
  };
  EXPECT_EQ(window.nextVolumePrompt(name), 1);
  EXPECT_EQ(shown, "setup.part2.bin");
  EXPECT_STREQ(name, "D:\\setup.part2.bin");
  answer({{101, "elsewhere"}}, kCancelButton);
  EXPECT_EQ(window.nextVolumePrompt(name), 0);
  EXPECT_STREQ(name, "D:\\setup.part2.bin");

  // The new name holds at most 79 characters; Cancel keeps the old one.
  char file[kNameSize] = "old.txt";
  std::string longName(100, 'n');
  answer({{102, longName.c_str()}}, kInstallButton);
  EXPECT_EQ(window.renamePrompt(file), 1);
  EXPECT_EQ(std::string(file), longName.substr(0, 79));
  answer({{102, "other.txt"}}, kCancelButton);
  EXPECT_EQ(window.renamePrompt(file), 0);
  EXPECT_EQ(std::string(file), longName.substr(0, 79));
}

TEST_F(WindowFrontendTest, ReplacePromptButtonsAndDetails) {
  TempDir dir;
  dir.writeFile("old.bin", std::string(1000, 'x'));
  std::filesystem::create_directory(dir.path() / "folder");
  const std::string file = dir.name("old.bin"), folder = dir.name("folder");

  struct Button {
    int id, result;
  } buttons[] = {{108, kReplaceYes},    {109, kReplaceNo},     {111, kReplaceYesToAll},
                 {110, kReplaceRename}, {113, kReplaceCancel}, {kCancelButton, kReplaceCancel},
                 {112, kReplaceNoToAll}};
  for (const Button& b : buttons) {
    answer({}, b.id);
    EXPECT_EQ(window.replacePrompt(file.c_str(), 10, 0), b.result) << b.id;
  }

  // Sizes are the low 32 bits as a signed number; an existing folder shows
  // no size, and a new size of 0 is left out next to a folder.
  struct Detail {
    const std::string& name;
    uint64 newSize;
    std::string existingSize, newSizeText;
  } details[] = {{file, 5000000000ull, sizeLine(1000), sizeLine(705032704)},
                 {file, 3000000000ull, sizeLine(1000), sizeLine(static_cast<int32_t>(3000000000u))},
                 {folder, 0, "", ""},
                 {folder, 7, "", sizeLine(7)}};
  for (const Detail& d : details) {
    SCOPED_TRACE(d.name + " " + std::to_string(d.newSize));
    std::string shownName, existing, added, existingTime, addedTime;
    gOnDialog = [&](const std::string&, void* dialog) {
      shownName = itemText(dialog, 101);
      existing = itemText(dialog, 104);
      added = itemText(dialog, 105);
      existingTime = itemText(dialog, 106);
      addedTime = itemText(dialog, 107);
      pressDialogButton(dialog, 109);
    };
    // 2024-05-17 13:45
    uint32 dosTime = (44u << 25) | (5u << 21) | (17u << 16) | (13u << 11) | (45u << 5);
    EXPECT_EQ(window.replacePrompt(d.name.c_str(), d.newSize, dosTime), kReplaceNo);
    EXPECT_EQ(shownName, d.name);
    EXPECT_EQ(existing, d.existingSize);
    EXPECT_EQ(added, d.newSizeText);
    EXPECT_EQ(existingTime.rfind("modified on ", 0), 0u) << existingTime;
    EXPECT_NE(addedTime.find("2024"), std::string::npos) << addedTime;
  }
}

TEST_F(WindowFrontendTest, LicenseWindowShowsTheScriptsTextOrNothing) {
  struct Case {
    const char* script;
    int button;
    int result;
    const char* seen;
  } cases[] = {
      {"License=Terms of use\n{\n<p>Read <b>this</b></p>\n}\n", kInstallButton, 1, "LICENSEDLG;"},
      {"License=Terms of use\n{\n<p>Read <b>this</b></p>\n}\n", kCancelButton, 0, "LICENSEDLG;"},
      {"Title=No license here\n", kInstallButton, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    gDialogsSeen.clear();
    std::string caption, text;
    gOnDialog = [&](const std::string&, void* dialog) {
      char buffer[256] = "";
      dialogCaption(dialog, buffer, sizeof(buffer));
      caption = buffer;
      text = itemText(dialog, 101);
      pressDialogButton(dialog, c.button);
    };
    std::string script = c.script;
    sfx().scriptText = script.data();
    sfx().scriptLength = static_cast<int>(script.size());
    EXPECT_EQ(window.licensePrompt(), c.result);
    sfx().scriptText = nullptr;
    sfx().scriptLength = 0;
    EXPECT_EQ(gDialogsSeen, c.seen);
    if (c.seen[0] != 0) {
      EXPECT_EQ(caption, "Terms of use");
      EXPECT_EQ(text, "Read this");
    }
    EXPECT_EQ(sfx().licenseText, nullptr);
  }
}

TEST_F(WindowFrontendTest, DialogTextsComeFromTheTranslationBlock) {
  // Captions and control texts are looked up under the dialog's name; texts
  // without a line stay English.
  char caption[9], label[9];
  translationKey("Enter password", "GETPASSWORD1", '$', caption);
  translationKey("Cancel", "GETPASSWORD1", '$', label);
  TempDir dir;
  dir.writeFile("module.exe", std::string("MZ module\r\n**") + "*messages***\r\n" + caption + "=\"Kennwort\"\r\n" +
                                  label + "=\"Abbrechen\"\r\n");
  loadTranslation(dir.name("module.exe").c_str());
  std::string shownCaption, ok, cancel;
  gOnDialog = [&](const std::string&, void* dialog) {
    char buffer[256] = "";
    dialogCaption(dialog, buffer, sizeof(buffer));
    shownCaption = buffer;
    ok = itemText(dialog, kInstallButton);
    cancel = itemText(dialog, kCancelButton);
    pressDialogButton(dialog, kCancelButton);
  };
  char password[kPasswordSize];
  EXPECT_EQ(window.passwordPrompt("a.txt", password), 0);
  releaseTranslation();
  EXPECT_EQ(shownCaption, "Kennwort");
  EXPECT_EQ(cancel, "Abbrechen");
  EXPECT_EQ(ok, "OK");
}

TEST_F(WindowFrontendTest, EveryDialogTextIsListedAndShowsInAnyScript) {
  // A block that gives every listed dialog text a Hebrew translation, as
  // vekpack writes it ("\uXXXX"): each dialog then shows nothing English
  // (a text missing from the list would), and letters the ANSI code page
  // lacks arrive whole through the wide API.
  std::string block = std::string("MZ module\r\n**") + "*messages***\r\n";
  for (size_t i = 0; i < kDialogTextCount; i++) {
    char key[9];
    translationKey(kDialogTexts[i].text, kDialogTexts[i].dialog, '$', key);
    block += std::string(key) + "=\"\\u05d0\\u05d1 " + std::to_string(i) + "\"\r\n";
  }
  TempDir dir;
  dir.writeFile("module.exe", block);
  loadTranslation(dir.name("module.exe").c_str());

  struct Seen {
    std::string dialog;
    std::string english;  // texts that are not the translation
    int translated = 0;
  } seen;
  auto visit = [](int id, const wchar_t* text, void* context) {
    auto* s = static_cast<Seen*>(context);
    std::wstring t = text;
    if (t.empty()) return;
    if (t[0] == L'&') t.erase(0, 1);
    if (t.compare(0, 3, L"\u05d0\u05d1 ") == 0) {
      s->translated++;
    } else {
      s->english += s->dialog + "/" + std::to_string(id) + ";";
    }
  };
  gOnDialog = [&](const std::string& name, void* dialog) {
    seen.dialog = name;
    forEachDialogText(dialog, visit, &seen);
    pressDialogButton(dialog, kCancelButton);
  };
  ASSERT_TRUE(window.createWindow());
  seen.dialog = "STARTDLG";
  forEachDialogText(window.windowHandle(), visit, &seen);
  char password[kPasswordSize];
  char name[kNameSize] = "";
  window.passwordPrompt("", password);
  window.nextVolumePrompt(name);
  window.replacePrompt("", 0, 0);
  window.renamePrompt(name);
  std::string script = "License\n{\n}\n";
  sfx().scriptText = script.data();
  sfx().scriptLength = static_cast<int>(script.size());
  window.licensePrompt();
  sfx().scriptText = nullptr;
  sfx().scriptLength = 0;
  releaseTranslation();
  EXPECT_EQ(seen.english, "");
  EXPECT_EQ(seen.translated, static_cast<int>(kDialogTextCount));
}

}  // namespace
