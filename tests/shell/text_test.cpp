// The shell's text handling: the command line, the HTML conversions, the
// translation block and the numbers the window shows.
#include <gtest/gtest.h>

#include "os/os_shell.h"

#include <cstring>
#include <string>

#include "os/os.h"
#include "platform/memory.h"
#include "shell/html_text.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/shell_hooks.h"
#include "shell/terminal_frontend.h"
#include "shell/translation.h"
#include "shell_fixture.h"

namespace {

TEST(CommandLine, SilentSwitchAndTail) {
  struct Case {
    const char* line;
    bool silent;
    const char* tail;
  };
  const Case cases[] = {
      {"\"C:\\x\\sfx.exe\" /s", true, " /s"},
      {"sfx.exe -s", true, " -s"},
      {"sfx.exe x-s", false, " x-s"},
      {"sfx.exe \"/s\"", false, " \"/s\""},
      {"sfx.exe /S /d", true, " /S /d"},
      {"sfx.exe /silent", false, " /silent"},
      {"\"C:\\x\\sfx.exe /s", false, ""},
      {"sfx.exe    ", false, ""},
      // Windows reads /s even inside a word; on Linux a/s is a path.
      {"sfx.exe a/s", os::isWindows(), " a/s"},
      {"sfx.exe -s/x", false, " -s/x"},
      {"sfx.exe/s", true, "/s"},
      {"\"sfx.exe\"", false, ""},
      {"sfx.exe \"a b\" -S", true, " \"a b\" -S"},
  };
  for (const Case& c : cases) {
    resetSfxShell();
    parseCommandLine(c.line);
    EXPECT_EQ(sfx().silentMode == 1, c.silent) << c.line;
    EXPECT_EQ(sfx().silentSwitch, c.silent) << c.line;
    EXPECT_STREQ(sfx().commandTail, c.tail) << c.line;
  }
  resetSfxShell();
}

TEST(CommandLine, LongTailIsCut) {
  resetSfxShell();
  std::string line = "sfx.exe " + std::string(5000, 'a');
  parseCommandLine(line.c_str());
  EXPECT_EQ(strlen(sfx().commandTail), static_cast<size_t>(kNameSize - 1));
  resetSfxShell();
}

const char kStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

TEST(HtmlText, ClosingTagTest) {
  struct Case {
    const char* text;
    bool closing;
  };
  const Case cases[] = {
      {"<b>x</b>", true},          {"plain text", false},         {"a </", false},
      {"</>", true},              {"</b", false},                {"x</a>", true},
      {"</aaaaaaaaaaaaaaaaa>", true},   // '>' 19 characters after '<'
      {"</aaaaaaaaaaaaaaaaaa>", false},  // 20 characters after
      {"< /b>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasClosingTag(c.text), c.closing) << c.text;
}

TEST(HtmlText, PlainToHtml) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a\r\nb", "a\r\nb"},
      {"a\r\n\r\nb", "a<br>b"},
      {"a\r\n\r\n\r\nb", "a<br><br>b"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {" x", " x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    size_t size = htmlBufferSize(strlen(c.in));
    std::string buffer(size, '\0');
    memcpy(buffer.data(), c.in, strlen(c.in));
    plainToHtml(buffer.data(), size);
    EXPECT_EQ(std::string(buffer.c_str()), std::string(kStyle) + c.out) << c.in;
  }
}

TEST(HtmlText, PlainToHtmlStaysInItsBuffer) {
  // A buffer too small for the output gets a cut text, not an overrun.
  char buffer[40] = "a   b   c";
  plainToHtml(buffer, sizeof(buffer));
  EXPECT_EQ(strlen(buffer), sizeof(buffer) - 1);
}

TEST(HtmlText, HtmlToPlain) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"<p>x</p><br>y", "x\r\n\r\n\r\ny"},
      {"<b>a&nbsp;b</b>", "ab"},
      {"<b>a & b</b>", "a & b"},
      {"a&nbsp;b", "a&nbsp;b"},  // no closing tag: entities stay
      {"<b>x</b>\r\ny", "x y"},
      {"a\r\nb", "a\r\nb"},
      {"<i>a    b</i>", "a b"},
      {"a    b", "a b"},
      {"<STYLE>p{}</style>x</b>", "x"},
      {"<style>never closed", ""},
      {"x<br", "x"},
      {"<BR>x</P>", "\r\nx\r\n\r\n"},
  };
  for (const Case& c : cases) {
    char* plain = htmlToPlain(c.in);
    EXPECT_STREQ(plain, c.out) << c.in;
    heapFree(plain);
  }
}

TEST(HtmlText, DefaultIntroIsHtml) {
  std::string intro;
  for (int id = 150; id <= 155; id++) intro += " " + text(id);
  EXPECT_TRUE(hasClosingTag(intro.c_str()));
  char* plain = htmlToPlain(intro.c_str());
  EXPECT_NE(std::string(plain).find("Press Install button to start extraction."), std::string::npos);
  heapFree(plain);
}

TEST(Numbers, PercentOf) {
  struct Case {
    uint64 done, total;
    int percent;
  };
  const Case cases[] = {{0, 0, 0},           {5, 0, 0},           {50, 100, 50},
                        {150, 100, 100},     {2000000, 4000000, 49}, {3000000, 4000000, 74},
                        {1000001, 1000000, 100}, {0x100000032ull, 0x100000064ull, 50}};
  for (const Case& c : cases) EXPECT_EQ(percentOf(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(Numbers, FormatNumber) {
  struct Case {
    int32_t value;
    char separator;
    const char* text;
  };
  const Case cases[] = {{0, ',', "0"},         {999, ',', "999"},           {1000, ',', "1,000"},
                        {1000, ' ', "1 000"},  {-1294967296, ',', "(1,294,967,296)"},
                        {705032704, ',', "705,032,704"}, {INT32_MIN, ',', "(2,147,483,648)"}};
  for (const Case& c : cases) {
    char out[32];
    formatNumber(c.value, out, c.separator);
    EXPECT_STREQ(out, c.text) << c.value;
  }
}

class TranslationTest : public ShellTest {
 protected:
  void load(const std::string& fileBytes) {
    fs::path module = work / "module.exe";
    writeFile(module, fileBytes);
    loadTranslation(module.string().c_str());
  }
  static std::string tr(const char* english, const char* context = nullptr, char kind = 's') {
    char out[256];
    translate(english, out, sizeof(out), context, kind);
    return out;
  }
  static std::string block(const std::string& lines) { return "**" "*messages***\r\n" + lines; }
};

TEST_F(TranslationTest, Keys) {
  struct Case {
    const char* english;
    const char* context;
    char kind;
    const char* key;
  };
  const Case cases[] = {{"Close", nullptr, 's', "28968711"},
                        {"", "STARTDLG", '$', "3478d231"},
                        {"LTR", "LTR", '$', "50a17ae8"}};
  for (const Case& c : cases) {
    char key[9];
    translationKey(c.english, c.context, c.kind, key);
    EXPECT_STREQ(key, c.key) << c.english;
  }
}

TEST_F(TranslationTest, LookupRules) {
  load(std::string("MZ\0\0module code", 15) +
       block("28968711=\"Schliessen\"\n"
             "28968711=\"Second\"\n"
             "3478d231=\"120*100\"\r\n"
             "not a line\n"
             "  28968711=\"indented keys do not count\"\n"));
  EXPECT_EQ(tr("Close"), "Schliessen");  // the first of two lines wins
  int x = 0, y = 0;
  dialogScale("STARTDLG", &x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 100);
  dialogScale("LICENSEDLG", &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(tr("Cancel"), "Cancel");
  EXPECT_FALSE(translationTable().rightToLeft);

  // The string table goes through the block.
  EXPECT_STREQ(loadShellText(125), "Schliessen");
  EXPECT_STREQ(loadShellText(126), "Error");
  EXPECT_STREQ(loadShellText(9999), "");
}

TEST_F(TranslationTest, ValuesAndEscapes) {
  char key126[9], keyOk[9], keyCancel[9], keyBytes[9];
  translationKey("Error", nullptr, 's', key126);
  translationKey("OK", "GETPASSWORD1", '$', keyOk);
  translationKey("Cancel", "GETPASSWORD1", '$', keyCancel);
  translationKey("bytes", nullptr, 's', keyBytes);
  load(block(std::string(key126) + "=\"Fehler\\nzwei \\\"Zeilen\\\"\"\n" + keyOk + "=\"no closing quote\n" +
             keyCancel + "=\"a \"b\" c\"\n" + "28968711=\"Cut" + "\n" + keyBytes + "=\"tab\\there\\q\"\n"));
  EXPECT_EQ(tr("Error"), "Fehler\nzwei \"Zeilen\"");
  EXPECT_EQ(tr("OK", "GETPASSWORD1", '$'), "no closing quote\x0C");
  EXPECT_EQ(tr("Cancel", "GETPASSWORD1", '$'), "a \"b\" c");
  EXPECT_EQ(tr("bytes"), "tab\there\\q");
}

TEST_F(TranslationTest, BlockSearch) {
  const std::string line = "28968711=\"Zu\"\n";
  struct Case {
    const char* what;
    std::string file;
    bool found;
  };
  std::string crossing(8185, 'x');  // the marker crosses the first 8192-byte piece
  const Case cases[] = {
      {"at the start", block(line), true},
      {"after module bytes", std::string(3000, 'm') + block(line), true},
      {"across a piece boundary", crossing + block(line), true},
      {"one asterisk short", "xx*" "*messages***\n" + line, false},
      {"after the archive", std::string("Vek!\x1a\x07\x00", 7) + block(line), false},
      {"beyond 64 pieces", std::string(64 * 8176 + 100, 'x') + block(line), false},
  };
  for (const Case& c : cases) {
    load(c.file);
    EXPECT_EQ(tr("Close") == "Zu", c.found) << c.what;
  }
  // Keys are lowercase hexadecimal; capitals never match.
  load(block("3478D231=\"120*100\"\n"));
  int x = 0, y = 0;
  dialogScale("STARTDLG", &x, &y);
  EXPECT_EQ(x, 100);
}

TEST_F(TranslationTest, TranslatedFormatsKeepTheirArguments) {
  // A translation of a message format is used only when it has the very
  // conversions of the English text: the same arguments, and no width,
  // precision, length modifier or position of its own.
  struct Case {
    int id;
    const char* translated;
    bool used;
  };
  const Case cases[] = {
      {101, "Entpacke %s", true},     {101, "%s wird entpackt", true}, {101, "Entpacke %s %s", false},
      {101, "Entpacke %d", false},    {101, "Entpacke", false},        {101, "Entpacke %-20s", false},
      {101, "Entpacke %*s", false},   {101, "100%% %s", true},         {101, "Entpacke %", false},
      {125, "Schliessen", true},      {125, "Schliessen %n", false},   {101, "Entpacke %ls", false},
      {101, "Entpacke %2147483000s", false}, {101, "Entpacke %.3s", false}, {101, "Entpacke %hs", false},
      {101, "Entpacke %1$s", false},  {101, "%%%s", true},
  };
  for (const Case& c : cases) {
    char key[9];
    translationKey(text(c.id).c_str(), nullptr, 's', key);
    load(block(std::string(key) + "=\"" + c.translated + "\"\n"));
    EXPECT_EQ(std::string(loadShellText(c.id)), c.used ? c.translated : text(c.id)) << c.translated;
  }
}

TEST_F(TranslationTest, LongValueIsCut) {
  load(block("28968711=\"" + std::string(2000, 'w') + "\"\n"));
  char small[16];
  translate("Close", small, sizeof(small), nullptr, 's');
  EXPECT_EQ(std::string(small), std::string(15, 'w'));
  EXPECT_EQ(strlen(loadShellText(125)), 255u);
}

TEST_F(TranslationTest, RightToLeft) {
  load(block("50a17ae8=\"RTL\"\n"));
  EXPECT_TRUE(translationTable().rightToLeft);
  load(block("50a17ae8=\"rtl\"\n"));
  EXPECT_FALSE(translationTable().rightToLeft);
}

TEST_F(TranslationTest, DialogTextsForTheTerminal) {
  // The terminal shows a dialog's texts without their '&' marks and takes
  // the marked letter as the key to type; translations bring their own.
  char key[9];
  translationKey("No to A&ll", "REPLACEFILEDLG", '$', key);
  load(block(std::string(key) + "=\"Nein f\xfcr &alle\"\n"));
  struct Case {
    const char* dialog;
    const char* english;
    const char* shown;
    char letter;
  };
  const Case cases[] = {
      {"REPLACEFILEDLG", "&Yes", "Yes", 'y'},
      {"REPLACEFILEDLG", "Yes to &All", "Yes to All", 'a'},
      {"REPLACEFILEDLG", "No to A&ll", "Nein f\xfcr alle", 'a'},
      {"STARTDLG", "Install", "Install", 0},
      {"STARTDLG", "Fish && Chips", "Fish & Chips", 0},
      {"STARTDLG", "trailing &", "trailing &", 0},
  };
  for (const Case& c : cases) {
    char shown[128], letter = 'x';
    dialogText(c.dialog, c.english, shown, sizeof(shown), &letter);
    EXPECT_STREQ(shown, c.shown) << c.english;
    EXPECT_EQ(letter, c.letter) << c.english;
  }
}

TEST(TerminalOutput, ControlCharactersAreNotPassedOn) {
  // An archive's texts reach the terminal, but never as commands to it.
  EXPECT_EXIT(
      {
        TerminalFrontend terminal;
        Frontend& window = terminal;
        window.appendLogLine("red\x1b[31m bell\a tab\tend", true);
        os::exitProcess(0);
      },
      ::testing::ExitedWithCode(0), "red\\?\\[31m bell\\? tab\tend");
}

TEST_F(TranslationTest, MissingFileRunsUntranslated) {
  loadTranslation((work / "absent.exe").string().c_str());
  EXPECT_EQ(translationTable().text, nullptr);
  EXPECT_EQ(tr("Close"), "Close");
}

}  // namespace
