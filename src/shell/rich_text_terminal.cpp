// renderTerminalText of rich_text.h. Each line of the document becomes a
// row of cells (one code point and its effects each); a link's " <target>"
// is added as cells of its own, and then the row is cut at spaces into
// output lines that fit the width. Only this file writes escape sequences,
// and only the SGR ones it builds itself: the parser has already turned
// every control character of the text into '?'.
#include <cstring>

#include "platform/utf8.h"
#include "shell/rich_text.h"

namespace {

struct Cell {
  uint32 codePoint;
  uint8_t effects;  // what the terminal shows: bold, italic, underline
  bool noBreak;     // a non-breaking space
};

void putText(Array<char>* out, const char* s) {
  size_t n = strlen(s);
  size_t at = out->size();
  out->add(n);
  memcpy(out->data() + at, s, n);
}

uint8_t terminalEffects(const TextStyle& style) {
  uint8_t e = style.effects & (kTextBold | kTextItalic | kTextUnderline);
  if (style.heading != 0) e |= kTextBold;
  if (style.link >= 0) e |= kTextUnderline;
  return e;
}

class Renderer {
 public:
  Renderer(const RichText& text, const TerminalLayout& shape, Array<char>* output)
      : doc(text), layout(shape), out(*output) {}

  void run() {
    size_t runIndex = 0;
    for (size_t l = 0; l < doc.lines.size(); l++) {
      const TextLine& line = doc.lines[l];
      cells.clear();
      uint8_t heading = 0;
      int32_t link = -1;
      size_t linkStart = 0;
      for (uint32 i = line.start; i < line.end; i++) {
        while (runIndex + 1 < doc.runs.size() && doc.runs[runIndex].start + doc.runs[runIndex].length <= i) runIndex++;
        const TextStyle& style = doc.runs[runIndex].style;
        if (style.link != link) {
          endLink(link, linkStart);
          link = style.link;
          linkStart = cells.size();
        }
        if (i == line.start + line.markerLength) heading = style.heading;
        uint32 c = codePointAt(doc.text.data(), &i, line.end);
        cells.push({c == 0xA0 ? ' ' : c, terminalEffects(style), c == 0xA0});
      }
      endLink(link, linkStart);
      emitLine(line, heading);
    }
    out.push(0);
  }

 private:
  // After a link's last cell: its target, unless the text says it already
  // (or it only points within the page).
  void endLink(int32_t link, size_t start) {
    if (link < 0) return;
    const char* target = doc.linkTarget(link);
    if (target[0] == 0 || target[0] == '#') return;
    Array<char> shown;
    for (size_t i = start; i < cells.size(); i++) putUtf8(&shown, cells[i].codePoint);
    shown.push(0);
    const char* bare = strncmp(target, "mailto:", 7) == 0 ? target + 7 : target;
    if (strcmp(shown.data(), target) == 0 || strcmp(shown.data(), bare) == 0) return;
    cells.push({' ', 0, false});
    cells.push({'<', 0, false});
    // The target is UTF-8 already; decode it back to cells.
    // A broken sequence gives the bits it has.
    const byte* p = reinterpret_cast<const byte*>(target);
    while (*p != 0) {
      Utf8Char c = readUtf8(p, SIZE_MAX);
      cells.push({c.value, 0, false});
      p += c.length;
    }
    cells.push({'>', 0, false});
  }

  bool breakable(size_t i) const { return cells[i].codePoint == ' ' && !cells[i].noBreak; }

  void setEffects(uint8_t effects) {
    if (!layout.styles || effects == current) return;
    // Bold, italic and underline are the effect bits 0 to 2 and SGR 1, 3, 4.
    static_assert(kTextBold == 1 && kTextItalic == 2 && kTextUnderline == 4);
    putText(&out, "\x1b[0");
    for (int bit = 0; bit < 3; bit++) {
      if ((effects >> bit & 1) == 0) continue;
      out.push(';');
      out.push("134"[bit]);
    }
    out.push('m');
    current = effects;
  }

  void emitCells(size_t from, size_t to, int indent) {
    for (int i = 0; i < indent; i++) out.push(' ');
    for (size_t i = from; i < to; i++) {
      setEffects(cells[i].effects);
      putUtf8(&out, cells[i].codePoint);
    }
    setEffects(0);
    out.push('\n');
  }

  void emitLine(const TextLine& line, uint8_t heading) {
    int indent = line.indent * 2;
    int hanging = indent + line.markerLength;
    size_t n = cells.size();
    size_t widest = 0;
    size_t pos = 0;
    bool first = true;
    do {
      int lead = first ? indent : hanging;
      size_t room = n - pos;
      if (layout.width > 0 && !line.preformatted) {
        int available = layout.width - lead;
        if (available < 10) available = 10;
        room = static_cast<size_t>(available);
      }
      size_t cut = n;
      size_t next = n;
      if (n - pos > room) {
        // The last breakable space within the room; a word longer than the
        // room is cut where the room ends.
        cut = pos + room;
        while (cut > pos && !breakable(cut)) cut--;
        if (cut == pos) cut = pos + room;
        next = cut;
        size_t trimmed = cut;
        while (trimmed > pos && breakable(trimmed - 1)) trimmed--;
        if (trimmed > pos) cut = trimmed;
        while (next < n && breakable(next)) next++;
      }
      emitCells(pos, cut, lead);
      if (cut - pos + lead > widest) widest = cut - pos + lead;
      pos = next;
      first = false;
    } while (pos < n);
    // Without styles, the two main heading levels are underlined by a rule.
    if (!layout.styles && (heading == 1 || heading == 2) && widest > static_cast<size_t>(indent)) {
      for (int i = 0; i < indent; i++) out.push(' ');
      for (size_t i = indent; i < widest; i++) out.push(heading == 1 ? '=' : '-');
      out.push('\n');
    }
  }

  const RichText& doc;
  const TerminalLayout& layout;
  Array<char>& out;
  Array<Cell> cells;
  uint8_t current = 0;
};

}  // namespace

void renderTerminalText(const RichText& text, const TerminalLayout& layout, Array<char>* out) {
  out->clear();
  Renderer(text, layout, out).run();
}
