/*
 * Turns an author's UTF-8 translation into the block's ASCII form and builds the template of every
 * key the module looks up. The template lists string-table ids 100 to 999, then each dialog's
 * texts with a size-factor line, then the direction line. Each line's key comes from
 * translationKey over the English text, a context and a kind character. The template is written in
 * binary so its CRLF line ends stay as built.
 */
#include "vekpack/translation_file.h"

#include <cstdio>

#include "platform/string_table.h"
#include "platform/utf8.h"
#include "shell/dialog_texts.h"
#include "shell/translation.h"

namespace vekpack {

namespace {

void putEscape(Bytes& out, uint32 unit) {
  char text[8];
  std::snprintf(text, sizeof(text), "\\u%04x", static_cast<unsigned>(unit));
  out.insert(out.end(), text, text + 6);
}

// A value as the block writes it: quotes, backslashes and line ends escaped.
std::string quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p != 0; p++) {
    switch (*p) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += *p;
    }
  }
  return out + "\"";
}

// One key="value" line ending in CRLF, with the value escaped by quoted().
std::string line(const char* english, const char* context, char kind, const char* value) {
  char key[9];
  translationKey(english, context, kind, key);
  return std::string(key) + "=" + quoted(value) + "\r\n";
}

}  // namespace

bool utf8ToBlock(const Bytes& in, Bytes& out, std::string& error) {
  out.clear();
  size_t i = 0;
  // A leading byte order mark is skipped so that it is not escaped into the block.
  if (in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) i = 3;
  int lineNumber = 1;
  while (i < in.size()) {
    byte b = in[i];
    // Counted before the ASCII branch so that every '\n' counts; the number is used only in the
    // error message.
    if (b == '\n') lineNumber++;
    if (b < 0x80) {
      out.push_back(b);
      i++;
      continue;
    }
    // Strict: overlong forms, surrogates and values beyond the last plane
    // are not UTF-8, and refuse the file.
    Utf8Char c = readUtf8(&in[i], in.size() - i);
    uint32 u = c.value;
    if (!c.valid) {
      error = "is not UTF-8 (line " + std::to_string(lineNumber) + ")";
      return false;
    }
    if (u < 0x10000) {
      putEscape(out, u);
    } else {
      putEscape(out, 0xD800 + ((u - 0x10000) >> 10));
      putEscape(out, 0xDC00 + ((u - 0x10000) & 0x3FF));
    }
    i += static_cast<size_t>(c.length);
  }
  return true;
}

std::string translationTemplate() {
  std::string out =
      "***messages***\r\n"
      "; Translation of the Morvane SFX module, for vekpack --translation.\r\n"
      "; Each line key=\"text\" replaces one English text; write the text in UTF-8.\r\n"
      "; Escapes: \\n line break, \\t tab, \\\" double quote, \\\\ backslash.\r\n"
      "; Lines without a key (such as these) are ignored; a line left out keeps\r\n"
      "; the English text. Keep every %s, %d and the like of the English text, in\r\n"
      "; its order: a message that differs there stays English.\r\n"
      "\r\n; Messages (the string table)\r\n";
  for (int id = 100; id < 1000; id++) {
    const char* text = builtinText(id);
    // Ids with an empty built-in text are left out of the template.
    if (text[0] == 0) continue;
    out += "; " + std::to_string(id) + "\r\n" + line(text, nullptr, 's', text);
  }
  for (size_t d = 0; d < kDialogNameCount; d++) {
    const char* dialog = kDialogNames[d];
    out += std::string("\r\n; Dialog ") + dialog + "; '&' marks the access key\r\n";
    for (size_t t = 0; t < kDialogTextCount; t++) {
      // Compared as strings, not as pointers.
      if (std::string(kDialogTexts[t].dialog) == dialog)
        out += line(kDialogTexts[t].text, dialog, '$', kDialogTexts[t].text);
    }
    // The key with empty English text and the dialog as context holds the size factor; 100*100
    // keeps the English size.
    out += "; its size in percent of the English one, wide*high\r\n" + line("", dialog, '$', "100*100");
  }
  out += "\r\n; Layout direction: RTL lays out every dialog right to left\r\n" + line("LTR", "LTR", '$', "LTR");
  return out;
}

int writeTranslationTemplate(const std::string& path) {
  std::string text = translationTemplate();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // A failing fclose also counts as a write failure, since buffered bytes are flushed there.
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "vekpack: cannot write %s\n", path.c_str());
    return PackIoError;
  }
  return PackOk;
}

}  // namespace vekpack
