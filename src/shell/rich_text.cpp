// The parser of rich_text.h. The source is first decoded to UTF-16 (tags
// and references are ASCII, so the parser then walks code units); one pass
// lays the text out into lines and runs. Vertical space works the way
// browsers collapse it: a block asks for one line end (a new line) or two (a
// blank line) before the next text, and requests merge instead of adding up,
// while <br> always ends the line it is on.
#include "shell/rich_text.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/utf8.h"
#include "shell/html_entities.h"

namespace {

// Deeper nesting still parses; its styles simply stop stacking.
constexpr int kMaxOpen = 64;
constexpr int kMaxIndent = 12;
constexpr size_t kMaxTagName = 12;
constexpr int kMaxAttributes = 8;

wchar lowerUnit(wchar c) { return c >= 'A' && c <= 'Z' ? static_cast<wchar>(c - 'A' + 'a') : c; }
bool isAsciiLetter(wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(wchar c) { return c >= '0' && c <= '9'; }
bool isAlnum(wchar c) { return isAsciiLetter(c) || isAsciiDigit(c); }
bool isHtmlSpace(wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The value of a decimal or hexadecimal digit (either case); 16 for any
// other unit.
uint32 digitValue(wchar c) {
  c = lowerUnit(c);
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 16;
}

// Leading and trailing white space off [*s, *s + *n).
void trimSpaces(const wchar** s, size_t* n) {
  while (*n > 0 && isHtmlSpace(**s)) ++*s, --*n;
  while (*n > 0 && isHtmlSpace((*s)[*n - 1])) --*n;
}

// Control characters never reach a view: a terminal would obey them.
wchar safeUnit(wchar c) {
  if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c < 0xA0)) return '?';
  return c;
}

// ASCII case-insensitive comparison of units with a lower-case word.
bool unitsEqual(const wchar* s, size_t length, const char* word) {
  for (size_t i = 0; i < length; i++)
    if (word[i] == 0 || lowerUnit(s[i]) != static_cast<wchar>(word[i])) return false;
  return word[length] == 0;
}

bool startsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix != 0; s++, prefix++) {
    char a = *s;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != *prefix) return false;
  }
  return true;
}

// The source as UTF-16, without a byte order mark.
void decodeSource(const char* source, Array<wchar>* out) {
  size_t length = strlen(source);
  bool utf8 = false;
  if (length >= 3 && memcmp(source, "\xEF\xBB\xBF", 3) == 0) {
    utf8 = true;
    source += 3;
    length -= 3;
  } else {
    // A declared character set counts where a page's head would stand.
    size_t head = length < 1024 ? length : 1024;
    for (size_t i = 0; i + 8 <= head; i++) {
      if (!startsWithNoCase(source + i, "charset=")) continue;
      size_t k = i + 8;
      if (k < length && (source[k] == '"' || source[k] == '\'')) k++;
      utf8 = startsWithNoCase(source + k, "utf-8") || startsWithNoCase(source + k, "utf8");
      break;
    }
  }
  out->resize(length + 1);
  // UTF-8 never needs more units than bytes, nor does a single-byte code page.
  if (utf8) utf8ToWide(source, out->data(), static_cast<int>(length + 1));
  else if (!ansiToWide(source, out->data(), static_cast<int>(length + 1))) (*out)[0] = 0;
  out->resize(wideLength(out->data()));
}

struct Attribute {
  const wchar* name;
  size_t nameLength;
  const wchar* value;  // raw, references not yet decoded
  size_t valueLength;
};

enum class OpenKind : uint8_t { Style, List, Quote, Pre, Heading, Count };

struct OpenElement {
  char name[kMaxTagName + 1];
  OpenKind kind;
  TextStyle saved;  // the style before this element
  bool ordered;     // lists
  int32_t next;     // lists: the next item's number
};

class Parser {
 public:
  Parser(const wchar* source, size_t length, RichText* target) : p(source), end(source + length), doc(*target) {}

  void parsePlain() {
    startLine();
    while (p < end) {
      wchar c = *p++;
      if (lineEnd(c)) {
        newline();
        continue;
      }
      append(safeUnit(c));
    }
    finish();
  }

  void parseHtml() {
    startLine();
    while (p < end) {
      wchar c = *p;
      if (c == '<') {
        tag();
        continue;
      }
      p++;
      if (c == '&') {
        uint32 value = reference(false);
        if (value != 0) {
          text(value);
          continue;
        }
      }
      if (preDepth() > 0) {
        if (lineEnd(c)) {
          if (!skipNextPreNewline) lineBreak();
          skipNextPreNewline = false;
          continue;
        }
        skipNextPreNewline = false;
        text(c);
        continue;
      }
      if (isHtmlSpace(c)) {
        markSpace();
        continue;
      }
      text(c);
    }
    finish();
  }

 private:
  // True when `c` (just read) ends a line; a "\r\n" counts once.
  bool lineEnd(wchar c) {
    if (c == '\r' && p < end && *p == '\n') p++;
    return c == '\r' || c == '\n';
  }

  // --- output ---

  void startLine() {
    TextLine line = {static_cast<uint32>(doc.text.size()), 0, 0, 0, false};
    doc.lines.push(line);
  }

  bool atLineStart() const { return doc.text.size() == doc.lines[doc.lines.size() - 1].start; }

  void appendUnit(wchar unit, const TextStyle& unitStyle) {
    uint32 at = static_cast<uint32>(doc.text.size());
    doc.text.push(unit);
    size_t runs = doc.runs.size();
    if (runs > 0 && doc.runs[runs - 1].style == unitStyle) {
      doc.runs[runs - 1].length++;
      return;
    }
    TextRun run = {at, 1, unitStyle};
    doc.runs.push(run);
  }

  void append(wchar unit) { appendUnit(unit, style); }

  void newline() {
    doc.lines[doc.lines.size() - 1].end = static_cast<uint32>(doc.text.size());
    appendUnit('\n', TextStyle());
    startLine();
  }

  void finish() {
    doc.lines[doc.lines.size() - 1].end = static_cast<uint32>(doc.text.size());
    // Trailing empty lines carry nothing.
    while (doc.lines.size() > 1 && atLineStart()) {
      doc.lines.resize(doc.lines.size() - 1);
      doc.text.resize(doc.text.size() - 1);
      TextRun& last = doc.runs[doc.runs.size() - 1];
      if (--last.length == 0) doc.runs.resize(doc.runs.size() - 1);
    }
  }

  int trailingNewlines() const {
    int n = 0;
    for (size_t i = doc.text.size(); i > 0 && n < 2 && doc.text[i - 1] == '\n'; i--) n++;
    if (n < 2 && doc.text.size() == static_cast<size_t>(n)) n = 2;  // the top of the document
    return n;
  }

  void flushBreaks() {
    if (wantBreaks > 0) {
      for (int have = trailingNewlines(); have < wantBreaks; have++) newline();
      wantBreaks = 0;
    }
  }

  // Before the first unit of visible text: the vertical space asked for,
  // the collapsed space, the line's indent and a pending list marker.
  void text(uint32 codePoint) {
    flushBreaks();
    if (pendingSpace && !atLineStart()) appendUnit(' ', spaceStyle);
    pendingSpace = false;
    if (atLineStart()) {
      TextLine& line = doc.lines[doc.lines.size() - 1];
      int indent = listDepth() + quoteDepth();
      line.indent = static_cast<uint8_t>(indent < kMaxIndent ? indent : kMaxIndent);
      line.preformatted = preDepth() > 0;
      if (pendingMarker) {
        pendingMarker = false;
        writeMarker();
      }
    }
    if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      append(static_cast<wchar>(0xD800 + (codePoint >> 10)));
      codePoint = 0xDC00 + (codePoint & 0x3FF);  // a surrogate: safeUnit keeps it
    }
    append(safeUnit(static_cast<wchar>(codePoint)));
  }

  void writeMarker() {
    TextStyle saved = style;
    // The marker keeps the item's colour and size but no link or emphasis.
    style.effects &= static_cast<uint8_t>(~(kTextUnderline | kTextItalic));
    style.link = -1;
    size_t before = doc.text.size();
    if (markerNumber == 0) {
      append(0x2022);
    } else {
      char digits[16];
      snprintf(digits, sizeof(digits), "%d.", markerNumber);
      for (const char* d = digits; *d != 0; d++) append(static_cast<wchar>(*d));
    }
    append(' ');
    doc.lines[doc.lines.size() - 1].markerLength = static_cast<uint8_t>(doc.text.size() - before);
    style = saved;
  }

  // A run of white space shows as one space in the style where the run
  // began: in "<b>x</b> y" the space is not bold, nor is the space before
  // a link part of the link.
  void markSpace() {
    if (!pendingSpace) spaceStyle = style;
    pendingSpace = true;
  }

  void block(int breaks) {
    if (breaks > wantBreaks) wantBreaks = breaks;
    pendingSpace = false;
  }

  void lineBreak() {
    flushBreaks();
    pendingSpace = false;
    newline();
  }

  // --- references ---

  // After an '&' at p[-1]: the code point of a character reference, with p
  // past it; 0 (p unchanged) when none stands here. Named references need
  // their ';' in attribute values, where "&name=" is more likely a query.
  uint32 reference(bool inAttribute) {
    const wchar* q = p;
    if (q < end && *q == '#') {
      q++;
      bool hex = q < end && (*q == 'x' || *q == 'X');
      if (hex) q++;
      uint32 value = 0;
      const wchar* digits = q;
      for (; q < end; q++) {
        uint32 d = digitValue(*q);
        if (d >= (hex ? 16u : 10u)) break;
        value = value * (hex ? 16 : 10) + d;
        if (value > 0x10FFFF) value = 0x110000;  // stays out of range however many digits follow
      }
      if (q == digits) return 0;
      if (q < end && *q == ';') q++;
      p = q;
      return numericReference(value);
    }
    const wchar* name = q;
    while (q < end && q - name <= 8 && isAlnum(*q)) q++;
    size_t length = static_cast<size_t>(q - name);
    bool semicolon = q < end && *q == ';';
    if (!semicolon && (inAttribute || (q < end && isAlnum(*q)))) return 0;
    uint32 value = lookupEntity(name, length);
    if (value == 0) return 0;
    p = semicolon ? q + 1 : q;
    return value;
  }

  // An attribute value with its references decoded, as UTF-16 (not
  // terminated) in `out`.
  void decodeValue(const Attribute& a, Array<wchar>* out) {
    out->clear();
    const wchar* savedP = p;
    const wchar* savedEnd = end;
    p = a.value;
    end = a.value + a.valueLength;
    while (p < end) {
      wchar c = *p++;
      uint32 value = c == '&' ? reference(true) : 0;
      if (value == 0) value = c;
      if (value >= 0x10000) {
        value -= 0x10000;
        out->push(static_cast<wchar>(0xD800 + (value >> 10)));
        value = 0xDC00 + (value & 0x3FF);
      }
      out->push(static_cast<wchar>(value));
    }
    p = savedP;
    end = savedEnd;
  }

  // --- tags ---

  void skipPast(const char* terminator) {
    size_t n = strlen(terminator);
    for (; p < end; p++) {
      if (static_cast<size_t>(end - p) < n) break;
      if (unitsEqual(p, n, terminator)) {
        p += n;
        return;
      }
    }
    p = end;
  }

  // Skips an element's whole content, through its end tag (or the end).
  void skipContent(const char* name) {
    size_t n = strlen(name);
    for (; p + 2 + n <= end; p++) {
      if (p[0] == '<' && p[1] == '/' && unitsEqual(p + 2, n, name) && (p + 2 + n == end || !isAlnum(p[2 + n]))) {
        p += 2 + n;
        skipPast(">");
        return;
      }
    }
    p = end;
  }

  // At '<'. Anything that is not a tag is text.
  void tag() {
    const wchar* start = p;
    p++;
    if (p < end && *p == '!') {
      if (end - p >= 3 && p[1] == '-' && p[2] == '-') {
        p += 3;
        skipPast("-->");
      } else {
        skipPast(">");
      }
      return;
    }
    if (p < end && *p == '?') {
      skipPast(">");
      return;
    }
    bool closing = p < end && *p == '/';
    if (closing) p++;
    if (p >= end || !isAsciiLetter(*p)) {
      p = start + 1;
      text('<');
      return;
    }
    char name[kMaxTagName + 1];
    size_t n = 0;
    for (; p < end && (isAlnum(*p) || *p == '-' || *p == ':'); p++, n++)
      if (n < kMaxTagName) name[n] = static_cast<char>(lowerUnit(*p));
    name[n <= kMaxTagName ? n : 0] = 0;  // a longer name is no element's

    Attribute attributes[kMaxAttributes];
    int count = 0;
    // Attributes up to the '>' (quoted values may hold '>').
    while (p < end && *p != '>') {
      if (isHtmlSpace(*p) || *p == '/') {
        p++;
        continue;
      }
      Attribute a = {p, 0, nullptr, 0};
      while (p < end && !isHtmlSpace(*p) && *p != '>' && *p != '=' && *p != '/') p++;
      a.nameLength = static_cast<size_t>(p - a.name);
      if (a.nameLength == 0) a.nameLength = 1, p++;  // a stray '=': step over it
      while (p < end && isHtmlSpace(*p)) p++;
      if (p < end && *p == '=') {
        p++;
        while (p < end && isHtmlSpace(*p)) p++;
        if (p < end && (*p == '"' || *p == '\'')) {
          wchar quote = *p++;
          a.value = p;
          while (p < end && *p != quote) p++;
          a.valueLength = static_cast<size_t>(p - a.value);
          if (p < end) p++;
        } else {
          a.value = p;
          while (p < end && !isHtmlSpace(*p) && *p != '>') p++;
          a.valueLength = static_cast<size_t>(p - a.value);
        }
      }
      if (count < kMaxAttributes) attributes[count++] = a;
    }
    if (p >= end) return;  // a tag cut off by the end of the text shows nothing
    p++;
    if (closing) closeTag(name);
    else openTag(name, attributes, count);
  }

  const Attribute* attribute(const Attribute* attributes, int count, const char* name) {
    for (int i = 0; i < count; i++)
      if (attributes[i].value != nullptr && unitsEqual(attributes[i].name, attributes[i].nameLength, name))
        return &attributes[i];
    return nullptr;
  }

  bool push(const char* name, OpenKind kind) {
    if (openCount == kMaxOpen) return false;
    OpenElement& e = open[openCount++];
    memcpy(e.name, name, strlen(name) + 1);
    e.kind = kind;
    e.saved = style;
    e.ordered = false;
    e.next = 1;
    depth[static_cast<int>(kind)]++;
    return true;
  }

  void pop() {
    OpenElement& e = open[--openCount];
    style = e.saved;
    depth[static_cast<int>(e.kind)]--;
  }

  int listDepth() const { return depth[static_cast<int>(OpenKind::List)]; }
  int quoteDepth() const { return depth[static_cast<int>(OpenKind::Quote)]; }
  int preDepth() const { return depth[static_cast<int>(OpenKind::Pre)]; }

  static int headingLevel(const char* name) {
    return name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && name[2] == 0 ? name[1] - '0' : 0;
  }

  // The tags the parser acts on, as one string: each name follows the code
  // of what the tag does (a byte below ' '). One scan finds a tag's code.
  enum TagAction : byte {
    kTagSkipped = 1,  // head and the like: skipped with their content
    kTagParagraph,    // a block with a blank line before and after
    kTagRule,         // hr: a paragraph when it opens; it has nothing to close
    kTagLine,         // a block on lines of its own
    kTagBreak,
    kTagCell,
    kTagImage,
    kTagList,
    kTagItem,
    kTagQuote,
    kTagPre,
    kTagBold,
    kTagItalic,
    kTagUnderline,
    kTagMono,
    kTagBigSmall,
    kTagFont,
    kTagLink,
  };
  static int tagAction(const char* name) {
    static const char kTags[] =
        "\001head\001title\001style\001script\002p\002dl\002table\003hr\004div\004center\004dt\004dd\004tr"
        "\004caption\005br\006td\006th\007img\010ul\010ol\010menu\010dir\011li\012blockquote\013pre\013xmp"
        "\013listing\014b\014strong\015i\015em\015cite\015var\015dfn\015address\016u\016ins\017tt\017code"
        "\017kbd\017samp\020big\020small\021font\022a";
    for (const char* p = kTags; *p != 0;) {
      int action = *p++;
      const char* q = name;
      while (static_cast<byte>(*p) >= ' ' && *p == *q) p++, q++;
      if (static_cast<byte>(*p) < ' ' && *q == 0) return action;
      while (static_cast<byte>(*p) >= ' ') p++;
    }
    return 0;
  }

  void openTag(const char* name, const Attribute* attributes, int count) {
    int action = tagAction(name);
    switch (action) {
      case kTagSkipped:
        skipContent(name);
        return;
      case kTagParagraph:
      case kTagRule:
        return block(2);
      case kTagLine:
        return block(1);
      case kTagBreak:
        return lineBreak();
      case kTagCell:
        markSpace();
        return;
      case kTagImage:
        if (const Attribute* alt = attribute(attributes, count, "alt")) {
          Array<wchar> value;
          decodeValue(*alt, &value);
          for (size_t i = 0; i < value.size(); i++) {
            if (isHtmlSpace(value[i])) markSpace();
            else text(value[i]);
          }
        }
        return;
      case kTagList:
        block(listDepth() == 0 ? 2 : 1);
        if (push(name, OpenKind::List) && name[0] == 'o') {
          OpenElement& list = open[openCount - 1];
          list.ordered = true;
          if (const Attribute* start = attribute(attributes, count, "start")) list.next = number(*start, 1);
        }
        return;
      case kTagItem:
        block(1);
        pendingMarker = true;
        markerNumber = 0;
        for (int i = openCount - 1; i >= 0; i--) {
          if (open[i].kind != OpenKind::List) continue;
          if (open[i].ordered) {
            if (const Attribute* value = attribute(attributes, count, "value")) open[i].next = number(*value, 1);
            markerNumber = open[i].next;
            if (open[i].next < 1000000000) open[i].next++;
          }
          break;
        }
        return;
      case kTagQuote:
        block(2);
        push(name, OpenKind::Quote);
        return;
      case kTagPre:
        block(2);
        if (push(name, OpenKind::Pre)) style.effects |= kTextMono;
        skipNextPreNewline = true;
        return;
      case kTagBold:
      case kTagItalic:
      case kTagUnderline:
      case kTagMono:
        // The actions are in the order of the effect bits.
        static_assert(kTextItalic == 2 * kTextBold && kTextUnderline == 4 * kTextBold && kTextMono == 8 * kTextBold);
        if (push(name, OpenKind::Style)) style.effects |= static_cast<uint8_t>(kTextBold << (action - kTagBold));
        return;
      case kTagBigSmall:
        if (push(name, OpenKind::Style)) setFontSize(name[0] == 'b' ? 1 : -1, true);
        return;
      case kTagFont:
        if (push(name, OpenKind::Style)) fontAttributes(attributes, count);
        return;
      case kTagLink:
        // Every <a> is pushed, so that its </a> ends only itself.
        if (push(name, OpenKind::Style)) {
          if (const Attribute* href = attribute(attributes, count, "href")) style.link = addLink(*href);
        }
        return;
      default:
        break;
    }
    if (int level = headingLevel(name)) {
      block(2);
      if (push(name, OpenKind::Heading)) {
        style.heading = static_cast<uint8_t>(level);
        style.effects |= kTextBold;
      }
    }
  }

  void closeTag(const char* name) {
    int action = tagAction(name);
    if (action == kTagParagraph) return block(2);
    if (action == kTagLine || action == kTagItem) return block(1);
    for (int i = openCount - 1; i >= 0; i--) {
      if (strcmp(open[i].name, name) != 0) continue;
      OpenKind kind = open[i].kind;
      while (openCount > i) pop();
      if (kind == OpenKind::List) block(listDepth() == 0 ? 2 : 1);
      else if (kind != OpenKind::Style) block(2);
      return;
    }
  }

  // A decimal attribute value, clamped to a sane range; `fallback` when it
  // has no digits. *relative (when given) tells whether a sign led it.
  int32_t number(const Attribute& a, int32_t fallback, bool* relative = nullptr) {
    const wchar* q = a.value;
    const wchar* e = a.value + a.valueLength;
    while (q < e && isHtmlSpace(*q)) q++;
    wchar first = q < e ? *q : 0;
    bool negative = first == '-';
    bool sign = negative || first == '+';
    if (relative != nullptr) *relative = sign;
    if (sign) q++;
    if (q >= e || !isAsciiDigit(*q)) return fallback;
    int32_t value = 0;
    for (; q < e && isAsciiDigit(*q); q++) value = value < 100000000 ? value * 10 + (*q - '0') : 999999999;
    return negative ? -value : value;
  }

  // size="5" or relative to the size around it, "+1", "-2"; 1 to 7.
  void fontAttributes(const Attribute* attributes, int count) {
    if (const Attribute* colour = attribute(attributes, count, "color")) {
      uint32 value;
      if (parseColour(*colour, &value)) style.colour = value;
    }
    if (const Attribute* size = attribute(attributes, count, "size")) {
      bool relative;
      constexpr int32_t kNone = -1000000000;  // below any value number() gives
      int32_t v = number(*size, kNone, &relative);
      if (v != kNone) setFontSize(v, relative);
    }
  }

  // The HTML font size `size`, or the size around it (3 when none was set)
  // plus `size`; kept to 1..7.
  void setFontSize(int32_t size, bool relative) {
    if (relative) size += style.fontSize != 0 ? style.fontSize : 3;
    style.fontSize = static_cast<uint8_t>(size < 1 ? 1 : size > 7 ? 7 : size);
  }

  // "#RRGGBB", "RRGGBB", "#RGB" or one of the sixteen HTML colour names
  // (and orange); 0x00BBGGRR in *out.
  static bool parseColour(const Attribute& a, uint32* out) {
    // The names one after another, each ended by its zero (no table of
    // pointers), and their colours (0x00BBGGRR) in the same order.
    static const char kNames[] =
        "black\0silver\0gray\0grey\0white\0maroon\0red\0purple\0fuchsia\0green\0lime\0olive\0yellow\0navy\0"
        "blue\0teal\0aqua\0orange";
    static const uint32 kColours[] = {0x000000, 0xC0C0C0, 0x808080, 0x808080, 0xFFFFFF, 0x000080,
                                      0x0000FF, 0x800080, 0xFF00FF, 0x008000, 0x00FF00, 0x008080,
                                      0x00FFFF, 0x800000, 0xFF0000, 0x808000, 0xFFFF00, 0x00A5FF};
    const wchar* q = a.value;
    size_t n = a.valueLength;
    trimSpaces(&q, &n);
    const char* name = kNames;
    for (uint32 colour : kColours) {
      if (unitsEqual(q, n, name)) {
        *out = colour;
        return true;
      }
      name += strlen(name) + 1;
    }
    if (n > 0 && *q == '#') q++, n--;
    if (n != 6 && n != 3) return false;
    uint32 rgb = 0;
    for (size_t i = 0; i < n; i++) {
      uint32 d = digitValue(q[i]);
      if (d >= 16) return false;
      rgb = n == 6 ? rgb << 4 | d : rgb << 8 | d * 17;
    }
    *out = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
  }

  // The target as UTF-8, without the white space browsers strip from it and
  // with other control characters as '?'.
  int32_t addLink(const Attribute& href) {
    Array<wchar> value;
    decodeValue(href, &value);
    const wchar* q = value.data();
    size_t n = value.size();
    trimSpaces(&q, &n);
    TextLink link = {static_cast<uint32>(doc.hrefs.size())};
    for (uint32 i = 0; i < n; i++) {
      uint32 c = q[i];
      if (c == '\t' || c == '\r' || c == '\n') continue;
      c = codePointAt(q, &i, static_cast<uint32>(n));
      putUtf8(&doc.hrefs, c < 0x10000 ? safeUnit(static_cast<wchar>(c)) : c);
    }
    doc.hrefs.push(0);
    doc.links.push(link);
    return static_cast<int32_t>(doc.links.size() - 1);
  }

  const wchar* p;
  const wchar* end;
  RichText& doc;
  TextStyle style;
  OpenElement open[kMaxOpen];
  int openCount = 0;
  int depth[static_cast<int>(OpenKind::Count)] = {};  // open elements of each OpenKind
  int wantBreaks = 0;
  bool pendingSpace = false;
  TextStyle spaceStyle;
  bool pendingMarker = false;
  bool skipNextPreNewline = false;
  int32_t markerNumber = 0;
};

}  // namespace

uint32 codePointAt(const wchar* text, uint32* i, uint32 end) {
  uint32 c = text[*i];
  if (c >= 0xD800 && c < 0xDC00 && *i + 1 < end && text[*i + 1] >= 0xDC00 && text[*i + 1] < 0xE000)
    return 0x10000 + ((c - 0xD800) << 10) + (text[++*i] - 0xDC00);
  return c >= 0xD800 && c < 0xE000 ? 0xFFFD : c;
}

void putUtf8(Array<char>* out, uint32 c) {
  char bytes[4];
  int n = writeUtf8(c, bytes);
  for (int i = 0; i < n; i++) out->push(bytes[i]);
}

bool hasClosingTag(const char* text) {
  for (const char* p = text; *p != 0; p++) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (size_t k = 2; k <= 19 && p[k] != 0; k++)
      if (p[k] == '>') return true;
  }
  return false;
}

void parseRichText(const char* source, RichText* out) {
  out->text.clear();
  out->runs.clear();
  out->lines.clear();
  out->links.clear();
  out->hrefs.clear();
  Array<wchar> units;
  decodeSource(source, &units);
  Parser parser(units.data(), units.size(), out);
  if (hasClosingTag(source)) parser.parseHtml();
  else parser.parsePlain();
}

bool safeLinkTarget(const char* href, char* out, size_t size) {
  size_t schemeLength = 0;
  for (const char* scheme = "http://\0https://\0mailto:\0"; *scheme != 0; scheme += strlen(scheme) + 1)
    if (startsWithNoCase(href, scheme)) schemeLength = strlen(scheme);
  // The scheme alone names nothing, and "http:///x" has no host.
  if (schemeLength == 0 || href[schemeLength] == 0 || href[schemeLength] == '/' || size == 0) return false;
  // Characters of a URL that a command line or a shell never reads as more
  // than part of the one argument; all others are percent-encoded.
  static const char kKept[] = "-._~:/?#[]@!$&()*+,;=%";
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(href); *p != 0; p++) {
    bool keep = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                (*p < 0x80 && strchr(kKept, *p) != nullptr);
    if (n + (keep ? 1 : 3) >= size) return false;
    if (keep) {
      out[n++] = static_cast<char>(*p);
    } else {
      n += static_cast<size_t>(snprintf(out + n, 4, "%%%02X", *p));  // the room was checked above
    }
  }
  out[n] = 0;
  return true;
}
