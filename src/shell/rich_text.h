// RichText: the intro and license texts as a small styled document that
// every view can show. Installer authors write these texts in a modest
// subset of HTML (or as plain text); the parser here turns either into lines
// of UTF-16 text with style runs, and the views (the rich edit pane on
// Windows, the terminal elsewhere) only lay that out. One parser for all
// views means the window and the terminal show the same words.
//
// What the parser understands: paragraphs and line breaks, headings,
// bold/italic/underline, `font` colour and size, monospaced text and `pre`,
// bulleted and numbered lists (nested), block quotes, links (the target is
// remembered, nothing is fetched), images as their alt text, named and
// numeric character references. Everything else is ignored with its content
// kept, except head, title, style and script, which are skipped whole.
//
// Archive texts are untrusted: the parser walks the input once, keeps its
// element stack and list nesting bounded, turns control characters into '?'
// (so no text can drive a terminal), and never reads past the input.
#pragma once

#include "platform/defs.h"
#include "platform/memory.h"

enum TextEffect : uint8_t {
  kTextBold = 1,
  kTextItalic = 2,
  kTextUnderline = 4,
  kTextMono = 8,
};

constexpr uint32 kAutoColour = 0xFFFFFFFFu;

struct TextStyle {
  uint8_t effects = 0;          // TextEffect flags
  uint8_t heading = 0;          // 1..6 inside h1..h6, else 0
  uint8_t fontSize = 0;         // the HTML font size 1..7 (3 is normal); 0: not set
  uint32 colour = kAutoColour;  // 0x00BBGGRR
  int32_t link = -1;            // index into RichText::links, or -1
};

inline bool operator==(const TextStyle& a, const TextStyle& b) {
  return a.effects == b.effects && a.heading == b.heading && a.fontSize == b.fontSize && a.colour == b.colour &&
         a.link == b.link;
}
inline bool operator!=(const TextStyle& a, const TextStyle& b) { return !(a == b); }

// A stretch of text in one style: [start, start + length) of RichText::text.
struct TextRun {
  uint32 start;
  uint32 length;
  TextStyle style;
};

// One line of the document: [start, end) of RichText::text, without the
// '\n' that follows it. `indent` counts list and quote levels; the first
// `markerLength` characters are a list marker ("• ", "12. "), so wrapped
// continuation lines start below the text after it.
struct TextLine {
  uint32 start;
  uint32 end;
  uint8_t indent;
  uint8_t markerLength;
  bool preformatted;  // pre: never wrapped
};

struct TextLink {
  uint32 href;  // offset of the target (UTF-8, zero-terminated) in RichText::hrefs
};

struct RichText {
  Array<wchar> text;    // lines separated by '\n'; no terminator
  Array<TextRun> runs;  // cover text without gaps, in order
  Array<TextLine> lines;
  Array<TextLink> links;
  Array<char> hrefs;

  const char* linkTarget(int32_t link) const { return hrefs.data() + links[link].href; }
};

// True when the text holds "</" with a '>' 2 to 19 characters after the '<':
// such a text is HTML, any other plain text.
bool hasClosingTag(const char* text);

// Parses an intro or license text into `out` (which is cleared first). The
// bytes are in the ANSI code page, or UTF-8 when they start with its byte
// order mark or declare "charset=utf-8". Plain text keeps its lines and
// spaces as written; HTML is laid out as a browser would flow it.
void parseRichText(const char* source, RichText* out);

// The target a view may open for a link, or false: only http://, https://
// and mailto: targets, at most `size` - 1 bytes, with every character that
// could change the meaning of a command line (quotes, spaces, controls,
// non-ASCII bytes) percent-encoded.
bool safeLinkTarget(const char* href, char* out, size_t size);

// The code point at text[*i]: a surrogate pair joined (*i then moves to its
// second unit, still before `end`), a lone surrogate as U+FFFD.
uint32 codePointAt(const wchar* text, uint32* i, uint32 end);

// `c` appended to `out` as UTF-8.
void putUtf8(Array<char>* out, uint32 c);

// How the terminal shows a RichText.
struct TerminalLayout {
  int width = 0;        // columns to wrap at; 0: no wrapping
  bool styles = false;  // bold, italic and underline as ANSI SGR sequences
};

// The document as UTF-8 text for a terminal (or a message box when there are
// no styles and no width): list markers and indents kept, lines wrapped at
// spaces, links followed by " <target>" unless the text already is the
// target, headings in bold (underlined with '=' or '-' without styles).
// `out` receives the text with a terminating zero.
void renderTerminalText(const RichText& text, const TerminalLayout& layout, Array<char>* out);
