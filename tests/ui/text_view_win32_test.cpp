// The formatted text pane under a real window system (Wine in CI): the
// formats of a text in the rich edit control, link clicks, and the log that
// takes the pane over. Without a display the tests are skipped.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "shell/sfx_shell.h"
#include "shell/ui/text_view.h"
#include "shell/ui/window_frontend.h"

namespace {

std::vector<std::string> gOpened;
void recordOpen(const char* target) { gOpened.push_back(target); }

class TextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WindowFrontend::windowsAvailable()) GTEST_SKIP() << "no window system";
    resetSfxShell();
    gOpened.clear();
    setLinkOpener(recordOpen);
    ASSERT_TRUE(window.createWindow());
  }
  void TearDown() override {
    setLinkOpener(nullptr);
    window.destroyWindow();
    resetSfxShell();
  }

  HWND pane() { return GetDlgItem(static_cast<HWND>(window.windowHandle()), 103); }

  // The pane's text with one unit per line end, as the control counts.
  std::wstring paneText() {
    GETTEXTLENGTHEX length = {GTL_DEFAULT, 1200};
    LRESULT n = SendMessageW(pane(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GETTEXTEX get = {static_cast<DWORD>((n + 1) * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    SendMessageW(pane(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
  }
  int positionOf(const wchar_t* what) {
    size_t at = paneText().find(what);
    EXPECT_NE(at, std::wstring::npos) << "no such text";
    return static_cast<int>(at);
  }
  CHARFORMAT2W formatAt(int position) {
    CHARRANGE range = {position, position + 1};
    SendMessageW(pane(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    SendMessageW(pane(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
  }
  PARAFORMAT2 paragraphAt(int position) {
    CHARRANGE range = {position, position};
    SendMessageW(pane(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    PARAFORMAT2 format = {};
    format.cbSize = sizeof(format);
    SendMessageW(pane(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
    return format;
  }

  WindowFrontend window;
};

TEST_F(TextViewTest, FormatsOfTheText) {
  window.showText(
      "<h1>Title</h1><p>Press <b>Install</b>, <i>slant</i> <u>under</u> <font color=\"#FF0000\">red</font> "
      "<tt>mono</tt> &copy;&nbsp;&mdash; <a href=\"https://x.org/a b\">site</a></p><ul><li>item</ul>");
  EXPECT_EQ(paneText(), L"Title\r\rPress Install, slant under red mono \u00A9\u00A0\u2014 site\r\r\u2022 item");
  // The control counts a line end as one unit, so the parser's positions apply.
  CHARFORMAT2W plain = formatAt(positionOf(L"Press"));
  EXPECT_EQ(plain.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK), 0u);
  EXPECT_GT(formatAt(positionOf(L"Title")).yHeight, plain.yHeight);

  struct Case {
    const wchar_t* text;
    DWORD effects;
  } cases[] = {{L"Title", CFE_BOLD},      {L"Install", CFE_BOLD}, {L"slant", CFE_ITALIC},
               {L"under", CFE_UNDERLINE}, {L"site", CFE_LINK},    {L"item", 0}};
  for (const Case& c : cases) {
    CHARFORMAT2W f = formatAt(positionOf(c.text));
    EXPECT_EQ(f.dwEffects & c.effects, c.effects) << static_cast<int>(positionOf(c.text));
  }
  CHARFORMAT2W red = formatAt(positionOf(L"red"));
  EXPECT_EQ(red.dwEffects & CFE_AUTOCOLOR, 0u);
  EXPECT_EQ(red.crTextColor, RGB(255, 0, 0));
  EXPECT_EQ(std::wstring(formatAt(positionOf(L"mono")).szFaceName), L"Courier New");
  // The list item is indented; its text hangs after the marker.
  PARAFORMAT2 item = paragraphAt(positionOf(L"item"));
  EXPECT_GT(item.dxStartIndent, 0);
  EXPECT_EQ(paragraphAt(positionOf(L"Press")).dxStartIndent, 0);
}

TEST_F(TextViewTest, LinksOpenOnlyOnAClickAndOnlyForWebAndMail) {
  window.showText(
      "<p><a href=\"https://x.org/a b?q=&quot;1&quot;\">web</a> <a href=\"MAILTO:me@x.org\">mail</a> "
      "<a href=\"javascript:alert(1)\">script</a> <a href=\"file:///C:/Windows/notepad.exe\">file</a> "
      "<a href=\"\\\\host\\share\\x.exe\">share</a> plain</p>");
  EXPECT_TRUE(gOpened.empty());  // showing opens nothing
  struct Case {
    const wchar_t* text;
    bool link;
    const char* opened;
  } cases[] = {
      {L"web", true, "https://x.org/a%20b?q=%221%22"},
      {L"mail", true, "MAILTO:me@x.org"},
      {L"script", true, nullptr},
      {L"file", true, nullptr},
      {L"share", true, nullptr},
      {L"plain", false, nullptr},
  };
  for (const Case& c : cases) {
    gOpened.clear();
    EXPECT_EQ(clickPaneLink(pane(), positionOf(c.text) + 1), c.link) << c.link;
    if (c.opened == nullptr) {
      EXPECT_TRUE(gOpened.empty()) << gOpened[0];
    } else {
      ASSERT_EQ(gOpened.size(), 1u);
      EXPECT_EQ(gOpened[0], c.opened);
    }
  }
}

TEST_F(TextViewTest, LogTakesThePaneWithoutTheTextsFormats) {
  window.showText("<h1><a href=\"https://x.org\">Linked heading</a></h1>");
  CHARFORMAT2W base = formatAt(0);
  ASSERT_NE(base.dwEffects & CFE_LINK, 0u);
  window.appendLogLine("Extracting a", false);
  EXPECT_EQ(paneText(), L"Extracting a\r");
  CHARFORMAT2W log = formatAt(1);
  EXPECT_EQ(log.dwEffects & (CFE_LINK | CFE_UNDERLINE | CFE_ITALIC), 0u);
  EXPECT_LT(log.yHeight, base.yHeight);
  EXPECT_FALSE(clickPaneLink(pane(), 1));
  // Install's clearing of the pane drops the links as well.
  window.showText("<a href=\"https://x.org\">again</a></b>");
  window.clearText();
  EXPECT_FALSE(clickPaneLink(pane(), 0));
}

}  // namespace

// A right-to-left window (a translation's RTL line) reads its text right to
// left; the pane is not mirrored, or rich edit's own word order is reversed
// once more. A left-to-right window keeps left-to-right paragraphs.
TEST_F(TextViewTest, RightToLeftWindowReadsRightToLeft) {
  window.showText("<p>plain</p>");
  EXPECT_FALSE(paragraphAt(0).wEffects & PFE_RTLPARA);
  HWND w = static_cast<HWND>(window.windowHandle());
  SetWindowLongW(w, GWL_EXSTYLE, GetWindowLongW(w, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  window.showText("\xEF\xBB\xBF<p>\xD7\x94\xD7\xAA\xD7\xA7\xD7\xA0\xD7\x94 <b>x</b></p>");
  EXPECT_EQ(paneText(), L"\u05D4\u05EA\u05E7\u05E0\u05D4 x");
  PARAFORMAT2 paragraph = paragraphAt(0);
  EXPECT_TRUE(paragraph.wEffects & PFE_RTLPARA);
  EXPECT_EQ(paragraph.wAlignment, PFA_RIGHT);
  EXPECT_FALSE(GetWindowLongW(pane(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
}
