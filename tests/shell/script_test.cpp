// The script: line grammar, parameters, blocks and the passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "shell/script.h"
#include "shell/sfx_shell.h"
#include "shell_fixture.h"

namespace {

TEST(ScriptLines, ReadLine) {
  // The variable is set only for this test and restored when `var` leaves scope, so the expansion
  // case below sees a known value.
  ScopedEnv var("VEK_SCRIPT_TEST", "expanded");
  struct Case {
    const char* text;
    const char* name;
    const char* value;
    bool hasValue;
    const char* rest;  // what the next line starts with
  };
  // The name keeps any spaces before the first '=', later '=' signs belong to the value, and an
  // unset variable or a lone '%' stays as written.
  const Case cases[] = {
      {"Path=C:\\App\r\nX", "Path", "C:\\App", true, "X"},
      {"Path =x\n", "Path ", "x", true, ""},
      {" Silent=1", " Silent", "1", true, ""},
      {"a=b=c\nd", "a", "b=c", true, "d"},
      {"Text\r\n{", "Text", "", false, "{"},
      {"Text=\n", "Text", "", true, ""},
      {"A\rBC", "A", "", false, "C"},  // a CR takes the character after it along
      {"A\r", "A", "", false, ""},
      {"\nB", "", "", false, "B"},
      {"v=%VEK_SCRIPT_TEST% and %VEK_NO_SUCH_VAR%", "v", "expanded and %VEK_NO_SUCH_VAR%", true, ""},
      {"v=100%", "v", "100%", true, ""},
      {"v= spaced  ", "v", " spaced  ", true, ""},
  };
  for (const Case& c : cases) {
    char name[kScriptBufferSize], value[kScriptBufferSize];
    // The flag starts as the opposite of the expected result, so a readLine that never writes it
    // fails the check.
    bool hasValue = !c.hasValue;
    // readLine returns where the next line starts; the rest field checks that CR, LF and CRLF are
    // each consumed.
    const char* next = readLine(c.text, name, value, &hasValue);
    ASSERT_NE(next, nullptr) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
    EXPECT_EQ(hasValue, c.hasValue) << c.text;
    EXPECT_STREQ(next, c.rest) << c.text;
  }
}

TEST(ScriptLines, ReadLineEdges) {
  char name[kScriptBufferSize], value[kScriptBufferSize];
  // Null and empty text both give nullptr, and the empty case still leaves `name` as an empty
  // string.
  EXPECT_EQ(readLine(nullptr, name, value, nullptr), nullptr);
  EXPECT_EQ(readLine("", name, value, nullptr), nullptr);
  EXPECT_STREQ(name, "");

  // Without a value buffer '=' is an ordinary character and nothing expands.
  readLine("a=%PATH%", name, nullptr, nullptr);
  EXPECT_STREQ(name, "a=%PATH%");

  // Long lines and long expansions are cut to the buffers.
  std::string longLine = std::string(5000, 'n') + "=" + std::string(5000, 'v');
  // The 5000-character name and the 5000-character value are each cut to kScriptBufferSize - 1
  // characters plus the terminator. The whole line is still consumed, so `next` points at the end.
  const char* next = readLine(longLine.c_str(), name, value, nullptr);
  EXPECT_EQ(strlen(name), static_cast<size_t>(kScriptBufferSize - 1));
  EXPECT_EQ(strlen(value), static_cast<size_t>(kScriptBufferSize - 1));
  EXPECT_STREQ(next, "");
  // Two 3000-character expansions make 6000 characters after `v=`. The value is cut to the same
  // limit as a literal value.
  ScopedEnv big("VEK_BIG", std::string(3000, 'x'));
  readLine("v=%VEK_BIG%%VEK_BIG%", name, value, nullptr);
  EXPECT_EQ(strlen(value), static_cast<size_t>(kScriptBufferSize - 1));
}

// Calls splitParameter repeatedly, each time from the position it returned, until it gives
// nullptr, and collects every parameter in order.
std::vector<std::string> splitAll(const char* value) {
  std::vector<std::string> params;
  char out[kScriptBufferSize];
  const char* pos = value;
  while ((pos = splitParameter(pos, out)) != nullptr) params.push_back(out);
  return params;
}

// Commas split, quotes group text and are removed, and a doubled quote gives one quote. Blanks
// after a comma are dropped but trailing blanks stay, a trailing comma adds no empty parameter,
// and an unclosed quote is kept literally.
TEST(ScriptLines, SplitParameter) {
  using V = std::vector<std::string>;
  struct Case {
    const char* value;
    V params;
  };
  const Case cases[] = {
      {"a,\"b,c\", d", {"a", "b,c", "d"}},
      {"\"\"", {""}},
      {"\"\",b", {"", "b"}},
      {"say \"\"hi\"\"", {"say \"hi\""}},
      {"x\"y", {"x\"y"}},
      {" a , \t b ", {" a ", "b "}},
      {"a,", {"a"}},
      {"", {}},
      {"D,\"C:\\My App\\run.exe\" -x,Tools,My App,App", {"D", "C:\\My App\\run.exe -x", "Tools", "My App", "App"}},
      {"a\"\"b,c", {"a\"b", "c"}},
      {"\"open,still", {"\"open", "still"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitAll(c.value), c.params) << c.value;
}

// readBlock returns heap memory that the caller frees with heapFree. Leading '{' lines are
// skipped, a '{' after content is kept, and reading ends at a '}' line. Lines are ended with CRLF
// and trailing blanks are trimmed.
TEST(ScriptLines, ReadBlock) {
  struct Case {
    const char* text;
    const char* block;
  };
  const Case cases[] = {
      {"{\r\nHello\r\n}\r\nSilent=1", "Hello\r\n"},
      {"Hello  \r\nWorld\n}", "Hello\r\nWorld\r\n"},
      {"{\n{\nx\n}", "x\r\n"},
      {"x\n{\n}", "x\r\n{\r\n"},
      {"a\n\nb", "a\r\n\r\nb\r\n"},
      {"a=b\n}", "a=b\r\n"},
      {"}", ""},
  };
  for (const Case& c : cases) {
    char* block = readBlock(c.text);
    EXPECT_STREQ(block, c.block) << c.text;
    heapFree(block);
  }
  // 2000 lines of 60 characters come to about 124000 characters with CRLF, so the block stops at
  // kBlockSize - 1.
  std::string huge;
  for (int i = 0; i < 2000; i++) huge += std::string(60, 'z') + "\n";
  char* block = readBlock(huge.c_str());
  EXPECT_EQ(strlen(block), static_cast<size_t>(kBlockSize - 1));
  heapFree(block);
}

TEST(ScriptLines, UnescapeText) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"a\\nb", "a\nb"}, {"a\\\\nb", "a\\nb"}, {"a\\tb", "a\\tb"}, {"end\\", "end\\"}, {"", ""}};
  for (const Case& c : cases) {
    std::string buffer = c.in;
    unescapeText(buffer.data());
    EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
  }
}

using ScriptPasses = ShellTest;

// Every pass is listed so that each test can check a command in all of them.
const ScriptPass kAllPasses[] = {ScriptPass::Prepare,  ScriptPass::Display, ScriptPass::License,  ScriptPass::Interface,
                                 ScriptPass::Presetup, ScriptPass::Delete,  ScriptPass::Shortcut, ScriptPass::Setup};

// A bare Silent, an empty one or a non-number sets 2, and a number sets itself. Silent=0 clears a
// 2 but leaves a 1. The name is matched without case but with no spaces, so "Silent =1" is
// ignored.
TEST_F(ScriptPasses, SilentInEveryPass) {
  struct Case {
    int before;
    const char* script;
    int after;
  };
  const Case cases[] = {
      {0, "Silent", 2},           {0, "Silent=", 2},
      {0, "Silent=1", 1},         {0, "Silent=7", 7},
      {0, "Silent=x", 2},         {1, "Silent=0", 1},
      {2, "Silent=0", 0},         {0, "silent=3", 3},
      {0, "Silent =1", 0},        {0, "Silent=1\nSilent=0", 1},
      {0, "Silent=0\nSilent", 2},
  };
  for (ScriptPass p : kAllPasses) {
    for (const Case& c : cases) {
      // The shell state outlives each case, so the starting mode is set explicitly every time.
      sfx().silentMode = c.before;
      ScriptedFrontend window;
      pass(c.script, p, &window);
      EXPECT_EQ(sfx().silentMode, c.after) << c.script << " in pass " << static_cast<int>(p);
    }
  }
}

// A bare Overwrite, an empty one or 1 sets overwriteAll, 0 clears both flags, and 2 sets
// skipExisting. Every pass applies these settings.
TEST_F(ScriptPasses, OverwriteInEveryPass) {
  struct Case {
    const char* script;
    bool all, skip;
  };
  // Each starts from "ask" (both false), except where it cannot be told
  // apart: Overwrite=3 keeps the state of a Overwrite=2 line before it.
  const Case cases[] = {
      {"Overwrite", true, false},
      {"Overwrite=", true, false},
      {"Overwrite=1", true, false},
      {"Overwrite=0", false, false},
      {"Overwrite=2", false, true},
      {"Overwrite=2\nOverwrite=3", false, true},
      {"Overwrite=1\nOverwrite=0", false, false},
      {"OVERWRITE=2", false, true},
  };
  for (ScriptPass p : kAllPasses) {
    for (const Case& c : cases) {
      sfx().overwriteAll = sfx().skipExisting = false;
      ScriptedFrontend window;
      pass(c.script, p, &window);
      EXPECT_EQ(sfx().overwriteAll, c.all) << c.script << " in pass " << static_cast<int>(p);
      EXPECT_EQ(sfx().skipExisting, c.skip) << c.script << " in pass " << static_cast<int>(p);
    }
  }
}

// Title and Text act only in Display, License only in License, and SavePath and TempMode only in
// Prepare.
TEST_F(ScriptPasses, CommandsActOnlyInTheirPass) {
  const std::string script =
      "Title=My title\nText=intro\nLicense=Terms\n{\nbe nice\n}\nSavePath\nTempMode\nExtSign=x\n";
  for (ScriptPass p : kAllPasses) {
    // The reset keeps text or flags from an earlier pass from counting for this one.
    resetSfxShell();
    ScriptedFrontend window;
    pass(script, p, &window);
    SfxShell& s = sfx();
    EXPECT_EQ(window.title == "My title", p == ScriptPass::Display);
    EXPECT_EQ(s.introText != nullptr, p == ScriptPass::Display);
    EXPECT_EQ(window.licenseTitle == "Terms", p == ScriptPass::License);
    EXPECT_EQ(s.licenseText != nullptr, p == ScriptPass::License);
    EXPECT_EQ(s.savePath, p == ScriptPass::Prepare);
    EXPECT_EQ(s.tempMode, p == ScriptPass::Prepare);
  }
}

// Only an exact Path name, in any case and with no surrounding spaces, sets the destination;
// otherwise it stays empty.
TEST_F(ScriptPasses, PathLines) {
  struct Case {
    const char* script;
    const char* destination;  // "" when the line must be ignored
  };
  const Case cases[] = {
      {"Path=C:\\App", "C:\\App"}, {"Path =C:\\App", ""}, {"path=C:\\App", "C:\\App"},
      {" Path=C:\\App", ""},       {"Paths=C:\\App", ""},
  };
  for (const Case& c : cases) {
    resetSfxShell();
    ScriptedFrontend window;
    pass(c.script, ScriptPass::Display, &window);
    EXPECT_EQ(window.destination, c.destination) << c.script;
  }
}

// Text= values are joined with <br> and have variables expanded. A bare Text takes the following
// lines up to '}' with CRLF endings, unexpanded. Those lines also run as commands, as the Silent=1
// case shows.
TEST_F(ScriptPasses, TextCollects) {
  ScopedEnv var("VEK_TEXT_VAR", "value");
  struct Case {
    const char* script;
    const char* intro;
    int silent;
  };
  const Case cases[] = {
      {"Text=A\nText=B", "A<br>B", 0},
      {"Text\n{\nHello\n}\n", "Hello\r\n", 0},
      {"Text\n{\nSilent=1\n}\n", "Silent=1\r\n", 1},  // the block's lines are script lines too
      {"Text\nline one\nline two", "line one\r\nline two\r\n", 0},
      {"Text=%VEK_TEXT_VAR%\nText\n%VEK_TEXT_VAR%\n}", "value<br>%VEK_TEXT_VAR%\r\n", 0},
      {"Text=", "", 0},
  };
  for (const Case& c : cases) {
    resetSfxShell();
    ScriptedFrontend window;
    pass(c.script, ScriptPass::Display, &window);
    ASSERT_NE(sfx().introText, nullptr) << c.script;
    EXPECT_STREQ(sfx().introText, c.intro) << c.script;
    EXPECT_EQ(sfx().silentMode, c.silent) << c.script;
  }
}

// A later License replaces both the earlier text and the earlier caption.
TEST_F(ScriptPasses, LicenseBlocks) {
  ScriptedFrontend window;
  pass("License\n{\nfirst\n}\nLicense=Second caption\n{\nsecond\n}", ScriptPass::License, &window);
  EXPECT_STREQ(sfx().licenseText, "second\r\n");
  EXPECT_EQ(window.licenseTitle, "Second caption");
  // The text from the first script is still held, so the state is reset before the empty license
  // is checked.
  resetSfxShell();
  pass("License=\n{\n}", ScriptPass::License, &window);
  ASSERT_NE(sfx().licenseText, nullptr);  // an empty license is still shown
  EXPECT_STREQ(sfx().licenseText, "");
}

// Bare Text and License lines without a closing '}' each take the rest of
// the script, whose lines are read again as script lines: what a script
// collects is capped, and the License text is read for the last line only.
TEST_F(ScriptPasses, RepeatedBlocksStayBounded) {
  // 12000 bare Text lines follow Silent=1. Each bare Text takes the rest of the script again, so
  // the text would grow far past any cap.
  std::string texts = "Silent=1\n";
  for (int i = 0; i < 12000; i++) texts += "Text\n";
  std::string values = "Text=" + std::string(4000, 'v') + "\n";
  // Seven doublings give 128 lines of 4006 bytes, over 500 KiB in all if nothing capped them.
  for (int i = 0; i < 7; i++) values += values;  // 128 lines
  struct Case {
    std::string script;
    std::string head;  // the intro text starts so
  } cases[] = {
      {texts, "Text\r\nText\r\n"},
      {values, std::string(4000, 'v') + "<br>v"},
  };
  for (const Case& c : cases) {
    resetSfxShell();
    ScriptedFrontend window;
    pass(c.script.c_str(), ScriptPass::Display, &window);
    ASSERT_NE(sfx().introText, nullptr);
    std::string intro = sfx().introText;
    // The length stays under kMaxIntroText and within 6000 of it, so collecting stops near the cap
    // rather than early.
    EXPECT_LE(intro.size(), kMaxIntroText - 1);
    EXPECT_GE(intro.size(), kMaxIntroText - 6000);
    EXPECT_EQ(intro.substr(0, c.head.size()), c.head);
  }
  // A pass without a window still runs its commands, so Silent=1 still applies.
  resetSfxShell();
  pass(texts.c_str(), ScriptPass::Display, nullptr);
  EXPECT_EQ(sfx().silentMode, 1);

  // Only the text of the last License line is kept. With nothing after it, that text is empty but
  // not null.
  std::string licenses;
  for (int i = 0; i < 12000; i++) licenses += "License\n";
  struct LicenseCase {
    std::string script;
    const char* text;
  } licenseCases[] = {
      {licenses, ""},
      {licenses + "last\n", "last\r\n"},
      {"License\nfirst\nLicense\nsecond", "second\r\n"},
  };
  for (const LicenseCase& c : licenseCases) {
    resetSfxShell();
    ScriptedFrontend window;
    pass(c.script.c_str(), ScriptPass::License, &window);
    ASSERT_NE(sfx().licenseText, nullptr);
    EXPECT_STREQ(sfx().licenseText, c.text);
  }
}

// TempMode sets silent mode 2 only if no Silent line came before it, and a later Silent=0 still
// clears it.
TEST_F(ScriptPasses, TempModeAndSilentOrder) {
  struct Case {
    const char* script;
    int silent;
  };
  const Case cases[] = {
      {"TempMode", 2}, {"Silent=1\nTempMode", 1}, {"TempMode\nSilent=0", 0}, {"Silent=5\nTempMode", 5}};
  for (const Case& c : cases) {
    resetSfxShell();
    pass(c.script, ScriptPass::Prepare);
    EXPECT_TRUE(sfx().tempMode) << c.script;
    EXPECT_EQ(sfx().silentMode, c.silent) << c.script;
  }
}

// A null script does nothing, so introText stays null.
TEST_F(ScriptPasses, NoScriptNoEffect) {
  runScript(nullptr, nullptr, ScriptPass::Display);
  EXPECT_EQ(sfx().introText, nullptr);
}

}  // namespace
