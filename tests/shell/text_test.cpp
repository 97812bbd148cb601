// The shell's text handling: the command line, the HTML conversions, the
// translation block and the numbers the window shows.
#include <gtest/gtest.h>

#include "os/os_shell.h"

#include <cstring>
#include <string>

#include "os/os.h"
#include "platform/memory.h"
#include "shell/rich_text.h"
#include "shell/sfx_main.h"
#include "shell/sfx_shell.h"
#include "shell/shell_hooks.h"
#include "shell/terminal_frontend.h"
#include "shell/translation.h"
#include "shell_fixture.h"

namespace {

// Each case starts from a reset shell, since parseCommandLine writes into the shared sfx() record.
// The tail is everything after the program name, leading separator included. A standalone /s or
// -s, in either case and outside quotes, turns silent mode on, while x-s, -s/x, /silent and a
// quoted "/s" do not.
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
    // silentMode and silentSwitch must both follow the switch.
    EXPECT_EQ(sfx().silentMode == 1, c.silent) << c.line;
    EXPECT_EQ(sfx().silentSwitch, c.silent) << c.line;
    EXPECT_STREQ(sfx().commandTail, c.tail) << c.line;
  }
  // Reset again so later tests do not inherit the last case's state.
  resetSfxShell();
}

TEST(CommandLine, LongTailIsCut) {
  resetSfxShell();
  std::string line = "sfx.exe " + std::string(5000, 'a');
  parseCommandLine(line.c_str());
  // The tail is 5001 characters, a space and 5000 letters; it is cut to kNameSize - 1 so the
  // terminator still fits.
  EXPECT_EQ(strlen(sfx().commandTail), static_cast<size_t>(kNameSize - 1));
  resetSfxShell();
}

// The plain rendering of a text (what a message box shows).
std::string plainOf(const char* source) {
  RichText doc;
  parseRichText(source, &doc);
  Array<char> out;
  // The default layout is used; the rendered array ends in a terminator, so data() reads as one C
  // string.
  renderTerminalText(doc, TerminalLayout(), &out);
  return out.data();
}

// Every run and line stays inside the text, runs cover it in order, and
// the rendering ends where it should: what hostile input must not break.
void expectConsistent(const RichText& doc, const std::string& what) {
  // at is where the next run must begin, so a gap, an overlap or an empty run fails at once.
  uint32 at = 0;
  for (size_t i = 0; i < doc.runs.size(); i++) {
    ASSERT_EQ(doc.runs[i].start, at) << what;
    ASSERT_GT(doc.runs[i].length, 0u) << what;
    at += doc.runs[i].length;
    // A negative link index means no link, so only the upper bound is checked.
    ASSERT_TRUE(doc.runs[i].style.link < static_cast<int32_t>(doc.links.size())) << what;
  }
  ASSERT_EQ(at, doc.text.size()) << what;
  for (size_t i = 0; i < doc.lines.size(); i++) {
    ASSERT_LE(doc.lines[i].start, doc.lines[i].end) << what;
    ASSERT_LE(doc.lines[i].end, doc.text.size()) << what;
    ASSERT_LE(doc.lines[i].indent, 12) << what;
  }
  for (size_t i = 0; i < doc.text.size(); i++) {
    wchar c = doc.text[i];
    // C0 controls other than tab and line feed, DEL and the C1 range up to 0x9F must all have been
    // replaced.
    ASSERT_FALSE((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c < 0xA0)) << what << " at " << i;
  }
}

TEST(RichText, ClosingTagTellsHtmlFromPlainText) {
  struct Case {
    const char* text;
    bool closing;
  };
  const Case cases[] = {
      {"<b>x</b>", true},
      {"plain text", false},
      {"a </", false},
      {"</>", true},
      {"</b", false},
      {"x</a>", true},
      {"</aaaaaaaaaaaaaaaaa>", true},    // '>' 19 characters after '<'
      {"</aaaaaaaaaaaaaaaaaa>", false},  // 20 characters after
      {"< /b>", false},
  };
  // A '<' followed at once by '/' counts only when a '>' comes no more than 19 characters after
  // the '<'; a space after '<' or a missing '>' leaves the text plain.
  for (const Case& c : cases) EXPECT_EQ(hasClosingTag(c.text), c.closing) << c.text;
}

TEST(RichText, PlainRendering) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // Paragraphs, line breaks, collapsed white space.
      {"<p>Press <b>Install</b> &amp; wait</p>tail", "Press Install & wait\n\ntail\n"},
      {"a<br>b<br><br>c</b>", "a\nb\n\nc\n"},
      {"<b>a \r\n\t  b</b>", "a b\n"},
      {"<p>one</p>\r\n\r\n<p>two</p><div>three</div>", "one\n\ntwo\n\nthree\n"},
      // Named and numeric references, Windows-1252 numbers as browsers read them.
      {"<p>&copy; 2024 &mdash; &hellip; &trade; &reg; &ndash;</p>",
       "\xC2\xA9 2024 \xE2\x80\x94 \xE2\x80\xA6 \xE2\x84\xA2 \xC2\xAE \xE2\x80\x93\n"},
      {"<p>&eacute;&Eacute;&uuml;&szlig; &#169;&#xA9;&#XA9; &#150; &larr;&rArr; &quot;q&quot; &lt;&gt;</p>",
       "\xC3\xA9\xC3\x89\xC3\xBC\xC3\x9F \xC2\xA9\xC2\xA9\xC2\xA9 \xE2\x80\x93 \xE2\x86\x90\xE2\x87\x92 \"q\" <>\n"},
      {"<p>A&nbsp;B &euro;&#128512;</p>", "A B \xE2\x82\xAC\xF0\x9F\x98\x80\n"},
      // Names that share their first letters with the names around them.
      {"<p>&AElig;&sup;&sup1;&sup2;&supe;&sub;&sube;&theta;&thetasym;&frac34;&there4;&Prime;&prime;&zeta;&yuml; "
       "&supx; &sup3x;</p>",
       "\xC3\x86\xE2\x8A\x83\xC2\xB9\xC2\xB2\xE2\x8A\x87\xE2\x8A\x82\xE2\x8A\x86\xCE\xB8\xCF\x91\xC2\xBE\xE2\x88"
       "\xB4\xE2\x80\xB3\xE2\x80\xB2\xCE\xB6\xC3\xBF &supx; &sup3x;\n"},
      // Names stored with a shared ending, and code points of every high byte the table holds.
      {"<p>&agrave;&ocirc;&ntilde;&laquo;&rsquo;&Omega;&forall;&lceil;&lang;&loz;&spades;&zwj;&image;&OElig;</p>",
       "\xC3\xA0\xC3\xB4\xC3\xB1\xC2\xAB\xE2\x80\x99\xCE\xA9\xE2\x88\x80\xE2\x8C\x88\xE2\x8C\xA9\xE2\x97"
       "\x8A\xE2\x99\xA0\xE2\x80\x8D\xE2\x84\x91\xC5\x92\n"},
      {"<p>&bogus; &amp &ampx &copy2 & ;</p>", "&bogus; & &ampx &copy2 & ;\n"},
      {"<p>&#99999999999999999999999; &#x110000; &#0; &#xD800; &#;</p>",
       "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD &#;\n"},
      // Control characters never pass, written or referenced.
      {"<p>&#27;[31m \x1b[1m &#x81; &#x9b;</p>", "?[31m ?[1m ? \xE2\x80\xBA\n"},
      // Lists, nested and numbered.
      {"<ul><li>one<li>two</ul><ol start=3><li>three</li><li>four</li></ol>end",
       "  \xE2\x80\xA2 one\n  \xE2\x80\xA2 two\n\n  3. three\n  4. four\n\nend\n"},
      {"<ul><li>a<ul><li>b</ul></ul>", "  \xE2\x80\xA2 a\n    \xE2\x80\xA2 b\n"},
      {"<ol><li value=9>x<li>y</ol>", "  9. x\n  10. y\n"},
      // Preformatted text keeps its spaces and lines; the first line end after <pre> goes.
      {"<pre>\n  x  y\n\tz</pre>after", "  x  y\n\tz\n\nafter\n"},
      // Headings, underlined when there are no styles.
      {"<h1>Title</h1><p>text</p><h2>Sub</h2><h3>Low</h3>", "Title\n=====\n\ntext\n\nSub\n---\n\nLow\n"},
      // Links show their target unless the text is the target; images their alt text.
      {"<a href=\"https://x.org/a?b=1&amp;c=2\">site</a> and <a href='mailto:me@x.org'>me@x.org</a></b>",
       "site <https://x.org/a?b=1&c=2> and me@x.org\n"},
      {"<a href=\"#top\">up</a> <a name=x>here</a></b>", "up here\n"},
      {"<img src=a.png alt=\"Logo &amp; name\"> x <img src=b.png></b>", "Logo & name x\n"},
      // Every kind of tag: definition lists, rules, cells, centred text, sizes, menus, listings.
      {"<dl><dt>T<dd>D</dl>a<hr>b</hr>c<table><caption>C</caption><tr><td>1<td>2</table><center>m</center>"
       "<big>B</big><small>s</small><cite>i</cite><ins>u</ins><kbd>k</kbd><menu><li>x</li></menu><xmp> p</xmp>e",
       "T\nD\n\na\n\nbc\n\nC\n1 2\n\nm\nBsiuk\n\n  \xE2\x80\xA2 x\n\n p\n\ne\n"},
      // Skipped content.
      {"<head><title>T</title><style>p{}</style></head><script>alert('</b>')</script><!-- c --><p>x</p>", "x\n"},
      {"<!DOCTYPE html><?xml x?><p>x</p><!-- never closed", "x\n"},
      // Malformed input: unmatched end tags are ignored, a cut-off tag shows nothing.
      {"<b>bold <i>both</b> plain</i> <unclosed", "bold both plain\n"},
      {"a < b </x> 3<4", "a < b 3<4\n"},
      // Plain text (no closing tag) keeps its lines, spaces and references.
      {"line 1\r\nline 2\r\n\r\n  indented &amp;", "line 1\nline 2\n\n  indented &amp;\n"},
      {"a\rb\nc", "a\nb\nc\n"},
      {"", "\n"},
      // Character sets: ANSI by default, UTF-8 with a byte order mark or a declaration.
      {"<p>\xE9t\xE9 \x96</p>", "\xC3\xA9t\xC3\xA9 \xE2\x80\x93\n"},
      {"\xEF\xBB\xBF<p>\xC3\xA9t\xC3\xA9</p>", "\xC3\xA9t\xC3\xA9\n"},
      {"<meta charset=\"UTF-8\"><p>\xC3\xA9</p>", "\xC3\xA9\n"},
  };
  // Every expected rendering ends in a line end; even empty input gives a single "\n".
  for (const Case& c : cases) EXPECT_EQ(plainOf(c.in), c.out) << c.in;
}

TEST(RichText, Styles) {
  RichText doc;
  // Each capital letter is the only text of its element and occurs once, so styleOf can find a
  // style by character.
  parseRichText(
      "<b>B</b><i>I</i><u>U</u><font color=\"#FF8000\" size=5>F<font color=navy size=-3>G</font></font>"
      "<a href=' https://x.org/\n '>L</a><tt>M</tt><h2>H</h2><strong><em>X</em></strong>N",
      &doc);
  expectConsistent(doc, "styles");
  // Returns the style of the first run holding the character, or records a failure and returns a
  // default style if no run does.
  auto styleOf = [&](wchar c) {
    for (size_t i = 0; i < doc.runs.size(); i++)
      for (uint32 k = 0; k < doc.runs[i].length; k++)
        if (doc.text[doc.runs[i].start + k] == c) return doc.runs[i].style;
    ADD_FAILURE() << "no " << static_cast<char>(c);
    return TextStyle();
  };
  struct Case {
    char c;
    uint8_t effects, heading, fontSize;
    uint32 colour;
    bool link;
  };
  // Colours come back with the first and third bytes swapped: #FF8000 is stored as 0x0080FF and
  // navy as 0x800000. The inner size=-3 is relative to the enclosing 5, giving 2.
  const Case cases[] = {
      {'B', kTextBold, 0, 0, kAutoColour, false},
      {'I', kTextItalic, 0, 0, kAutoColour, false},
      {'U', kTextUnderline, 0, 0, kAutoColour, false},
      {'F', 0, 0, 5, 0x0080FF, false},
      {'G', 0, 0, 2, 0x800000, false},
      {'L', 0, 0, 0, kAutoColour, true},
      {'M', kTextMono, 0, 0, kAutoColour, false},
      {'H', kTextBold, 2, 0, kAutoColour, false},
      {'X', kTextBold | kTextItalic, 0, 0, kAutoColour, false},
      {'N', 0, 0, 0, kAutoColour, false},
  };
  for (const Case& c : cases) {
    TextStyle s = styleOf(static_cast<wchar>(c.c));
    EXPECT_EQ(s.effects, c.effects) << c.c;
    EXPECT_EQ(s.heading, c.heading) << c.c;
    EXPECT_EQ(s.fontSize, c.fontSize) << c.c;
    EXPECT_EQ(s.colour, c.colour) << c.c;
    EXPECT_EQ(s.link >= 0, c.link) << c.c;
  }
  ASSERT_EQ(doc.links.size(), 1u);
  // The only link's target loses its surrounding spaces and line end.
  EXPECT_STREQ(doc.linkTarget(0), "https://x.org/");
}

TEST(RichText, HostileInputStaysBounded) {
  auto repeat = [](const char* s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
  };
  // Each input stresses one limit: nesting depth, unmatched end tags, overlong references and tag
  // names, endless '<', many attributes, huge and negative list starts, many line breaks, long alt
  // text, control characters in a target and an embedded NUL.
  const std::string cases[] = {
      repeat("<b><ul><li><blockquote><font size=+1 color=red><a href=http://x>", 20000) + "deep</b>",
      repeat("</ul></b></a>", 20000) + "x",
      "<p>&#" + std::string(100000, '9') + ";</p>",
      "<p>&" + std::string(100000, 'a') + ";</p>",
      std::string(100000, '<') + "</b>",
      "<b " + repeat("a=\"1\" ", 50000) + ">x</b>",
      "<" + std::string(100000, 'b') + ">x</b>",
      "<ol start=99999999999999999999><li>x<li>y</ol><ol start=-5><li>z</ol>",
      "<pre>" + repeat("\r\n", 10000) + "</pre>" + repeat("<br>", 10000),
      "<img alt='" + repeat("&amp;", 10000) + "'></b>",
      "<a href=\"" + std::string(10000, '\x01') + "\">x</a>",
      std::string("<p>\0</p>", 8),
  };
  for (const std::string& input : cases) {
    std::string what = input.substr(0, 40);
    RichText doc;
    parseRichText(input.c_str(), &doc);
    expectConsistent(doc, what);
    // Layout never multiplies the input.
    EXPECT_LE(doc.text.size(), input.size() + 16) << what;
    Array<char> out;
    // Width 0 without styles, then width 20 with SGR styles.
    TerminalLayout layouts[] = {{0, false}, {20, true}};
    for (const TerminalLayout& layout : layouts) {
      renderTerminalText(doc, layout, &out);
      // out is reused, so strlen + 1 equalling size shows that each rendering replaces the buffer
      // and holds no NUL inside.
      EXPECT_EQ(strlen(out.data()) + 1, out.size()) << what;
    }
  }
}

TEST(RichText, TerminalLayout) {
  struct Case {
    const char* in;
    int width;
    bool styles;
    const char* out;
  };
  // Width 0 means no wrapping at all.
  const Case cases[] = {
      // Wrapped at spaces, continuation lines below the item's text.
      {"<ul><li>alpha beta gamma delta</li></ul>", 16, false, "  \xE2\x80\xA2 alpha beta\n    gamma delta\n"},
      {"<p>one two three four five six</p>", 10, false, "one two\nthree four\nfive six\n"},
      // A word longer than the room is cut; a non-breaking space holds.
      {"<p>abcdefghijklmnop q</p>", 10, false, "abcdefghij\nklmnop q\n"},
      {"<p>aaaa bbbb&nbsp;cccc</p>", 10, false, "aaaa\nbbbb cccc\n"},
      // Preformatted lines are never wrapped.
      {"<pre>aaaa bbbb cccc dddd</pre>", 10, false, "aaaa bbbb cccc dddd\n"},
      // Styles as SGR sequences, reset at every line end.
      {"<b>x</b> y <i>z</i></b>", 0, true, "\x1b[0;1mx\x1b[0m y \x1b[0;3mz\x1b[0m\n"},
      {"<a href=\"http://a.b\">go</a></b>", 0, true, "\x1b[0;4mgo\x1b[0m <http://a.b>\n"},
      {"<h1>T</h1>", 0, true, "\x1b[0;1mT\x1b[0m\n"},
      {"<b>one two three</b>", 10, true, "\x1b[0;1mone two\x1b[0m\n\x1b[0;1mthree\x1b[0m\n"},
  };
  for (const Case& c : cases) {
    RichText doc;
    parseRichText(c.in, &doc);
    Array<char> out;
    renderTerminalText(doc, TerminalLayout{c.width, c.styles}, &out);
    EXPECT_EQ(std::string(out.data()), c.out) << c.in;
  }
}

TEST(RichText, SafeLinkTargets) {
  struct Case {
    const char* href;
    const char* out;  // none: refused
  };
  // Only http, https and mailto with something after the scheme pass. Spaces, quotes, angle
  // brackets and non-ASCII bytes are percent-encoded, so the quoted --new-window text stays inside
  // one target.
  const Case cases[] = {
      {"https://x.org/a?b=1&c=2#d", "https://x.org/a?b=1&c=2#d"},
      {"HTTP://X.ORG", "HTTP://X.ORG"},
      {"mailto:me@x.org?subject=Hi", "mailto:me@x.org?subject=Hi"},
      {"https://x.org/a b\"c<d>'e", "https://x.org/a%20b%22c%3Cd%3E%27e"},
      {"https://x.org/\xC3\xA9", "https://x.org/%C3%A9"},
      {"http://x.org/\" --new-window \"file:///c:/", "http://x.org/%22%20--new-window%20%22file:///c:/"},
      {"javascript:alert(1)", nullptr},
      {"file:///c:/windows", nullptr},
      {"\\\\server\\share", nullptr},
      {"https:", nullptr},
      {"https://", nullptr},
      {"http:///x", nullptr},
      {"mailto:", nullptr},
      {"ftp://x.org", nullptr},
      {"C:\\x.exe", nullptr},
  };
  for (const Case& c : cases) {
    char out[256];
    bool ok = safeLinkTarget(c.href, out, sizeof(out));
    EXPECT_EQ(ok, c.out != nullptr) << c.href;
    // The text is compared only when both agree, so EXPECT_STREQ never receives nullptr.
    if (ok && c.out != nullptr) {
      EXPECT_STREQ(out, c.out) << c.href;
    }
  }
  char small[12];
  // The 18 characters of this target do not fit in 12 bytes with a terminator, so it is refused
  // rather than cut.
  EXPECT_FALSE(safeLinkTarget("https://x.org/long", small, sizeof(small)));
}

TEST(RichText, DefaultIntroIsHtml) {
  std::string intro;
  // Texts 150 to 155, joined with spaces, make up the default introduction; it must contain a
  // closing tag to be rendered as HTML.
  for (int id = 150; id <= 155; id++) intro += " " + text(id);
  EXPECT_TRUE(hasClosingTag(intro.c_str()));
  EXPECT_NE(plainOf(intro.c_str()).find("Press Install button to start extraction."), std::string::npos);
}

TEST(Numbers, PercentOf) {
  struct Case {
    uint64 done, total;
    int percent;
  };
  // 2,000,000 of 4,000,000 is expected as 49, so the result is not plain done * 100 / total; done
  // above total clips to 100 and a zero total gives 0.
  const Case cases[] = {{0, 0, 0},
                        {5, 0, 0},
                        {50, 100, 50},
                        {150, 100, 100},
                        {2000000, 4000000, 49},
                        {3000000, 4000000, 74},
                        {1000001, 1000000, 100},
                        // Past 4 GiB both counts are scaled down, not cut to their low halves.
                        {6ull << 30, 8ull << 30, 75},
                        {1ull << 30, 5ull << 30, 20}};
  for (const Case& c : cases) EXPECT_EQ(percentOf(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(Numbers, FormatNumber) {
  struct Case {
    int32_t value;
    char separator;
    const char* text;
  };
  // Negative values print their magnitude in parentheses, and INT32_MIN's magnitude 2,147,483,648
  // is shown whole; the separator goes between groups of three digits.
  const Case cases[] = {{0, ',', "0"},
                        {999, ',', "999"},
                        {1000, ',', "1,000"},
                        {1000, ' ', "1 000"},
                        {-1294967296, ',', "(1,294,967,296)"},
                        {705032704, ',', "705,032,704"},
                        {INT32_MIN, ',', "(2,147,483,648)"}};
  for (const Case& c : cases) {
    char out[32];
    formatNumber(c.value, out, c.separator);
    EXPECT_STREQ(out, c.text) << c.value;
  }
}

class TranslationTest : public ShellTest {
 protected:
  // Writes the bytes as module.exe in the fixture's work directory and has loadTranslation search
  // that file, replacing the table loaded before.
  void load(const std::string& fileBytes) {
    fs::path module = work / "module.exe";
    writeFile(module, fileBytes);
    loadTranslation(module.string().c_str());
  }
  // Translates into a 256-byte buffer; no context and kind 's' are the defaults for plain strings.
  static std::string tr(const char* english, const char* context = nullptr, char kind = 's') {
    char out[256];
    translate(english, out, sizeof(out), context, kind);
    return out;
  }
  // Puts the marker line, ended by CR LF, before the given lines; the two literals join into one
  // marker.
  static std::string block(const std::string& lines) {
    return "**"
           "*messages***\r\n" +
           lines;
  }
};

TEST_F(TranslationTest, Keys) {
  struct Case {
    const char* english;
    const char* context;
    char kind;
    const char* key;
  };
  const Case cases[] = {
      {"Close", nullptr, 's', "28968711"}, {"", "STARTDLG", '$', "3478d231"}, {"LTR", "LTR", '$', "50a17ae8"}};
  for (const Case& c : cases) {
    // Keys are eight characters, so nine bytes hold one with its terminator.
    char key[9];
    translationKey(c.english, c.context, c.kind, key);
    EXPECT_STREQ(key, c.key) << c.english;
  }
}

TEST_F(TranslationTest, LookupRules) {
  // The length 15 keeps the NULs after "MZ" in the module bytes. The block also shows that CR LF
  // ends are accepted and that lines without a key at their start are skipped.
  load(std::string("MZ\0\0module code", 15) + block("28968711=\"Schliessen\"\n"
                                                    "28968711=\"Second\"\n"
                                                    "3478d231=\"120*100\"\r\n"
                                                    "not a line\n"
                                                    "  28968711=\"indented keys do not count\"\n"));
  EXPECT_EQ(tr("Close"), "Schliessen");  // the first of two lines wins
  int x = 0, y = 0;
  // "120*100" under the STARTDLG key gives x 120 and y 100.
  dialogScale("STARTDLG", &x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 100);
  // A dialog with no entry gets 100 by 100, overwriting the earlier values.
  dialogScale("LICENSEDLG", &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(tr("Cancel"), "Cancel");
  EXPECT_FALSE(translationTable().rightToLeft);

  // The string table goes through the block.
  EXPECT_STREQ(loadShellText(125), "Schliessen");
  // Text 126 has no line in the block and stays English; an unknown id gives an empty string.
  EXPECT_STREQ(loadShellText(126), "Error");
  EXPECT_STREQ(loadShellText(9999), "");
}

TEST_F(TranslationTest, ValuesAndEscapes) {
  char key126[9], keyOk[9], keyCancel[9], keyBytes[9];
  // The keys are computed first because the block must name them.
  translationKey("Error", nullptr, 's', key126);
  translationKey("OK", "GETPASSWORD1", '$', keyOk);
  translationKey("Cancel", "GETPASSWORD1", '$', keyCancel);
  translationKey("bytes", nullptr, 's', keyBytes);
  load(block(std::string(key126) + "=\"Fehler\\nzwei \\\"Zeilen\\\"\"\n" + keyOk + "=\"no closing quote\n" + keyCancel +
             "=\"a \"b\" c\"\n" + "28968711=\"Cut" + "\n" + keyBytes + "=\"tab\\there\\q\"\n"));
  // \n becomes a line end and \" a quote.
  EXPECT_EQ(tr("Error"), "Fehler\nzwei \"Zeilen\"");
  EXPECT_EQ(tr("OK", "GETPASSWORD1", '$'), "no closing quote\x0C");
  // Unescaped inner quotes are kept as part of the value.
  EXPECT_EQ(tr("Cancel", "GETPASSWORD1", '$'), "a \"b\" c");
  // \t becomes a tab; an unknown escape such as \q is kept with its backslash.
  EXPECT_EQ(tr("bytes"), "tab\there\\q");
}

TEST_F(TranslationTest, UnicodeEscapesBecomeUiText) {
  // vekpack writes characters beyond ASCII as \uXXXX: those the ANSI code
  // page has become ANSI, the others a UTF-8 run; a pair gives one
  // character; a malformed escape stays as it is.
  char keyError[9];
  translationKey("Error", nullptr, 's', keyError);
  load(block("28968711=\"Schlie\\u00dfen\"\n" + std::string(keyError) +
             "=\"\\u05e9\\u05d2\\ud83d\\ude00 \\u05d0 \\u12G4\"\n"));
  EXPECT_EQ(tr("Close"),
            "Schlie\xDF"
            "en");
  EXPECT_EQ(tr("Error"), "\x0E\xD7\xA9\xD7\x92\xF0\x9F\x98\x80\x0F \x0E\xD7\x90\x0F \\u12G4");
}

TEST_F(TranslationTest, BlockSearch) {
  const std::string line = "28968711=\"Zu\"\n";
  struct Case {
    const char* what;
    std::string file;
    bool found;
  };
  // The marker is 14 characters, so starting at 8185 it ends at 8199, past the 8192 boundary.
  std::string crossing(8185, 'x');  // the marker crosses the first 8192-byte piece
  const Case cases[] = {
      {"at the start", block(line), true},
      {"after module bytes", std::string(3000, 'm') + block(line), true},
      {"across a piece boundary", crossing + block(line), true},
      {"one asterisk short",
       "xx*"
       "*messages***\n" +
           line,
       false},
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
  // No scale applies, so x keeps the default 100.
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
      {101, "Entpacke %s", true},
      {101, "%s wird entpackt", true},
      {101, "Entpacke %s %s", false},
      {101, "Entpacke %d", false},
      {101, "Entpacke", false},
      {101, "Entpacke %-20s", false},
      {101, "Entpacke %*s", false},
      {101, "100%% %s", true},
      {101, "Entpacke %", false},
      {125, "Schliessen", true},
      {125, "Schliessen %n", false},
      {101, "Entpacke %ls", false},
      {101, "Entpacke %2147483000s", false},
      {101, "Entpacke %.3s", false},
      {101, "Entpacke %hs", false},
      {101, "Entpacke %1$s", false},
      {101, "%%%s", true},
  };
  for (const Case& c : cases) {
    char key[9];
    translationKey(text(c.id).c_str(), nullptr, 's', key);
    // Each case loads a block with only that line, keyed by the English text of the id; a refused
    // translation leaves loadShellText with the English. "%%" is a literal percent and no
    // conversion, so "%%%s" keeps exactly one %s.
    load(block(std::string(key) + "=\"" + c.translated + "\"\n"));
    EXPECT_EQ(std::string(loadShellText(c.id)), c.used ? c.translated : text(c.id)) << c.translated;
  }
}

TEST_F(TranslationTest, LongValueIsCut) {
  load(block("28968711=\"" + std::string(2000, 'w') + "\"\n"));
  char small[16];
  // The value is cut to capacity - 1: 15 letters in 16 bytes.
  translate("Close", small, sizeof(small), nullptr, 's');
  EXPECT_EQ(std::string(small), std::string(15, 'w'));
  // Shell texts are capped at 255 characters.
  EXPECT_EQ(strlen(loadShellText(125)), 255u);
}

TEST_F(TranslationTest, RightToLeft) {
  load(block("50a17ae8=\"RTL\"\n"));
  EXPECT_TRUE(translationTable().rightToLeft);
  // The value is matched case by case: "rtl" leaves the direction left to right.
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
  // The marked letter comes back lowercased; "&&" gives a literal '&' and no key, a trailing '&'
  // is kept, and the translation's own mark supplies 'a'.
  const Case cases[] = {
      {"REPLACEFILEDLG", "&Yes", "Yes", 'y'},
      {"REPLACEFILEDLG", "Yes to &All", "Yes to All", 'a'},
      {"REPLACEFILEDLG", "No to A&ll", "Nein f\xfcr alle", 'a'},
      {"STARTDLG", "Install", "Install", 0},
      {"STARTDLG", "Fish && Chips", "Fish & Chips", 0},
      {"STARTDLG", "trailing &", "trailing &", 0},
  };
  for (const Case& c : cases) {
    // letter starts as 'x' so the checks see dialogText write 0 when there is no mark.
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
  // An absent file leaves the table text null, and lookups return the English.
  EXPECT_EQ(translationTable().text, nullptr);
  EXPECT_EQ(tr("Close"), "Close");
}

}  // namespace
