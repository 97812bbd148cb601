// CommandLine: the installer's own switches, read from the text after the
// program name. The text as a whole still goes on to a Setup program (the
// script's Setup command passes it on unchanged); this reader only picks out
// what the installer itself acts on.
//
// Switch names are case-insensitive. On Windows a switch starts with '/' or
// '-' (or "--" for the long names); on Linux with '-' for the short names and
// "--" for the long ones, so that an absolute path such as /tmp/s is never a
// switch. The silent switch /s is read on both systems.
//
//   -s, /s                     silent
//   -d<path>, /D=<path>        destination (/D= takes the rest of the line)
//   --target DIR, --target=DIR destination
//   -o+, -o-, --overwrite=all|skip|ask
//   -t, --test                 check every entry, write nothing
//   -l, --list                 list the entries and the script
//   -q, --quiet                only errors and the closing summary
//   --password-file FILE, --password-stdin
//   -?, /?, -h, --help, --version
//
// A password is never taken from the command line itself.
#pragma once

#include "platform/defs.h"

enum class OverwriteSwitch { None, All, Skip, Ask };

struct CommandLine {
  bool silent = false;
  bool help = false;
  bool version = false;
  bool test = false;
  bool list = false;
  bool quiet = false;
  bool passwordStdin = false;
  OverwriteSwitch overwrite = OverwriteSwitch::None;
  char destination[kNameSize] = "";
  char passwordFile[kNameSize] = "";
  // Text that is not one of our switches (for a Setup program), counted;
  // the first such switch is kept for the error message.
  int foreignCount = 0;
  char firstForeign[128] = "";
  // A switch of ours written wrongly (a missing or unknown value).
  char badSwitch[128] = "";
};

// Reads `tail` (the text after the program name) into `out`. `windows`
// selects the Windows conventions described above.
void parseSwitches(const char* tail, bool windows, CommandLine* out);

// The usage text, one switch a line, for the given system's conventions.
const char* usageText(bool windows);

// What --version prints.
constexpr const char* kVersionText = "Morvane SFX module 1.0\n";

// The one instance, filled by the main flow at start-up.
CommandLine& commandLine();
