// The switch reader: the tail is cut into words at spaces outside double
// quotes (the quotes themselves are dropped), and each word is matched
// against a small table of names.
#include "shell/command_line.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNoCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; a++, b++)
    if (lower(*a) != lower(*b)) return false;
  return *a == 0 && *b == 0;
}

// True when `word` starts with `prefix` (case-insensitive).
bool startsNoCase(const char* word, const char* prefix) {
  for (; *prefix != 0; word++, prefix++)
    if (lower(*word) != lower(*prefix)) return false;
  return true;
}

// The next word of `p` into `out` (quotes dropped); returns where the word
// ends, or none when only spaces are left.
const char* nextWord(const char* p, char* out, size_t size) {
  while (*p == ' ' || *p == '\t') p++;
  if (*p == 0) return nullptr;
  size_t n = 0;
  bool quoted = false;
  for (; *p != 0 && (quoted || (*p != ' ' && *p != '\t')); p++) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (n + 1 < size) out[n++] = *p;
  }
  out[n] = 0;
  return p;
}

// A long switch's value: after '=' in the same word, or the next word.
bool takeValue(const char* word, const char* name, const char** rest, char* out, size_t size) {
  const char* eq = strchr(word, '=');
  if (eq != nullptr) {
    copyText(out, eq + 1, size);
    (void)name;
    return out[0] != 0;
  }
  char next[1024];
  const char* after = nextWord(*rest, next, sizeof(next));
  if (after == nullptr) return false;
  *rest = after;
  copyText(out, next, size);
  return out[0] != 0;
}

// The name of a long switch without its value ("overwrite" of
// "overwrite=all").
bool isLong(const char* name, const char* wanted) {
  size_t n = strlen(wanted);
  return startsNoCase(name, wanted) && (name[n] == 0 || name[n] == '=');
}

void noteForeign(CommandLine* out, const char* word) {
  if (out->foreignCount++ == 0) copyText(out->firstForeign, word, sizeof(out->firstForeign));
}

void noteBad(CommandLine* out, const char* word) {
  if (out->badSwitch[0] == 0) copyText(out->badSwitch, word, sizeof(out->badSwitch));
}

// Long names; true when `name` (without its prefix) was one of ours.
bool longSwitch(const char* name, const char* word, const char** rest, CommandLine* out) {
  if (sameNoCase(name, "help")) return out->help = true;
  if (sameNoCase(name, "version")) return out->version = true;
  if (sameNoCase(name, "test")) return out->test = true;
  if (sameNoCase(name, "list")) return out->list = true;
  if (sameNoCase(name, "quiet")) return out->quiet = true;
  if (sameNoCase(name, "password-stdin")) return out->passwordStdin = true;
  if (isLong(name, "target")) {
    if (!takeValue(name, "target", rest, out->destination, sizeof(out->destination))) noteBad(out, word);
    return true;
  }
  if (isLong(name, "password-file")) {
    if (!takeValue(name, "password-file", rest, out->passwordFile, sizeof(out->passwordFile))) noteBad(out, word);
    return true;
  }
  if (isLong(name, "overwrite")) {
    char value[16] = "";
    takeValue(name, "overwrite", rest, value, sizeof(value));
    if (sameNoCase(value, "all")) out->overwrite = OverwriteSwitch::All;
    else if (sameNoCase(value, "skip")) out->overwrite = OverwriteSwitch::Skip;
    else if (sameNoCase(value, "ask")) out->overwrite = OverwriteSwitch::Ask;
    else noteBad(out, word);
    return true;
  }
  return false;
}

// Short names (one letter, "o+", "d<path>"); true when ours.
bool shortSwitch(const char* name, CommandLine* out) {
  char c = lower(name[0]);
  if (c == 0) return false;
  if (name[1] == 0) {
    switch (c) {
      case '?':
      case 'h':
        return out->help = true;
      case 's':
        return out->silent = true;
      case 't':
        return out->test = true;
      case 'l':
        return out->list = true;
      case 'q':
        return out->quiet = true;
      default:
        break;
    }
  }
  if (c == 'o' && (name[1] == '+' || name[1] == '-') && name[2] == 0) {
    out->overwrite = name[1] == '+' ? OverwriteSwitch::All : OverwriteSwitch::Skip;
    return true;
  }
  if (c == 'd' && name[1] != 0 && name[1] != '=') {
    copyText(out->destination, name + 1, sizeof(out->destination));
    return true;
  }
  return false;
}

}  // namespace

void parseSwitches(const char* tail, bool windows, CommandLine* out) {
  *out = CommandLine();
  char word[1024];
  const char* p = tail;
  while (p != nullptr) {
    const char* start = p;
    while (*start == ' ' || *start == '\t') start++;
    p = nextWord(p, word, sizeof(word));
    if (p == nullptr) break;

    if (windows && (word[0] == '/' || word[0] == '-') && (word[1] == 'D' || word[1] == 'd') && word[2] == '=') {
      // /D=<path> is the last switch: the rest of the line, spaces included,
      // without a closing run of spaces or a pair of quotes around it.
      char value[kNameSize];
      copyText(value, start + 3, sizeof(value));
      size_t n = strlen(value);
      while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) value[--n] = 0;
      if (n >= 2 && value[0] == '"' && value[n - 1] == '"') {
        value[n - 1] = 0;
        copyText(out->destination, value + 1, sizeof(out->destination));
      } else {
        copyText(out->destination, value, sizeof(out->destination));
      }
      if (out->destination[0] == 0) noteBad(out, word);
      break;
    }

    bool ours = false;
    if (*start == '"') {
      // A word in double quotes is never a switch.
    } else if (word[0] == '-' && word[1] == '-') {
      ours = longSwitch(word + 2, word, &p, out);
    } else if (word[0] == '-' || (word[0] == '/' && windows)) {
      ours = shortSwitch(word + 1, out) || (windows && longSwitch(word + 1, word, &p, out));
    } else if (word[0] == '/') {
      // On Linux only /s and /? are ours; any other word is a path.
      ours = word[2] == 0 && (lower(word[1]) == 's' || word[1] == '?') && shortSwitch(word + 1, out);
    }
    if (!ours) noteForeign(out, word);
  }
}

const char* usageText(bool windows) {
  if (windows) {
    return "Usage: setup.exe [switches]\n"
           "  /s             silent: no window, no questions\n"
           "  /D=<folder>    destination folder (last on the line, no quotes needed)\n"
           "  -d<folder>     destination folder\n"
           "  -o+  -o-       replace all existing files / skip existing files\n"
           "  --overwrite=all|skip|ask\n"
           "  /t  /test      check every file, write nothing\n"
           "  /l  /list      list the files and the script, write nothing\n"
           "  /q  /quiet     show only errors and the summary\n"
           "  --password-file <file>   read the password from the first line of a file\n"
           "  --password-stdin         read the password from standard input\n"
           "  /?  /h  /help  this text;  --version  the version\n"
           "Other text is passed on to the installer's setup program.\n";
  }
  return "Usage: installer [options]\n"
         "  -s, /s                silent: no questions\n"
         "  --target DIR, -dDIR   destination folder\n"
         "  -o+, -o-              replace all existing files / skip existing files\n"
         "  --overwrite=all|skip|ask\n"
         "  -t, --test            check every file, write nothing\n"
         "  -l, --list            list the files and the script, write nothing\n"
         "  -q, --quiet           print only errors and the summary\n"
         "  --password-file FILE  read the password from the first line of FILE\n"
         "  --password-stdin      read the password from standard input\n"
         "  -h, -?, --help        this text\n"
         "  --version             the version\n"
         "Other text is passed on to the installer's setup program.\n";
}

CommandLine& commandLine() {
  static CommandLine line;
  return line;
}
