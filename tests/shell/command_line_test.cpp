// The switch reader: each command-line tail read with the Windows and the
// Linux conventions, against what the installer must act on.
#include <gtest/gtest.h>

#include <string>

#include "shell/command_line.h"

namespace {

struct Case {
  const char* tail;
  bool windows;
  // Expected: a compact description of what was read.
  const char* expected;
};

std::string describe(const CommandLine& c) {
  std::string d;
  if (c.silent) d += "silent ";
  if (c.help) d += "help ";
  if (c.version) d += "version ";
  if (c.test) d += "test ";
  if (c.list) d += "list ";
  if (c.quiet) d += "quiet ";
  if (c.passwordStdin) d += "stdin ";
  if (c.overwrite == OverwriteSwitch::All) d += "o:all ";
  if (c.overwrite == OverwriteSwitch::Skip) d += "o:skip ";
  if (c.overwrite == OverwriteSwitch::Ask) d += "o:ask ";
  if (c.destination[0] != 0) d += std::string("d=[") + c.destination + "] ";
  if (c.passwordFile[0] != 0) d += std::string("pf=[") + c.passwordFile + "] ";
  if (c.foreignCount > 0) d += "foreign" + std::to_string(c.foreignCount) + "=[" + c.firstForeign + "] ";
  if (c.badSwitch[0] != 0) d += std::string("bad=[") + c.badSwitch + "] ";
  if (!d.empty()) d.pop_back();
  return d;
}

const Case kCases[] = {
    {"", false, ""},
    {" /s", false, "silent"},
    {" -S", true, "silent"},
    {" --help", false, "help"},
    {" -h", false, "help"},
    {" -?", false, "help"},
    {" /?", true, "help"},
    {" /HELP", true, "help"},
    {" --version", false, "version"},
    {" -t", false, "test"},
    {" --TEST", false, "test"},
    {" /l", true, "list"},
    {" --list -q", false, "list quiet"},
    {" --quiet", false, "quiet"},
    {" -o+", false, "o:all"},
    {" -O-", true, "o:skip"},
    {" --overwrite=all", false, "o:all"},
    {" --overwrite=Skip", false, "o:skip"},
    {" --overwrite ask", false, "o:ask"},
    {" --overwrite=sometimes", false, "bad=[--overwrite=sometimes]"},
    // Destinations: -d<path>, --target DIR / =DIR, /D= with the rest of the line.
    {" -d/opt/acme", false, "d=[/opt/acme]"},
    {" -d\"my apps/acme\" /s", false, "silent d=[my apps/acme]"},
    {" --target /srv/s", false, "d=[/srv/s]"},
    {" --target=rel/dir -s", false, "silent d=[rel/dir]"},
    {" --target", false, "bad=[--target]"},
    {" /S /D=C:\\Program Files\\Acme Notes", true, "silent d=[C:\\Program Files\\Acme Notes]"},
    {" /D=\"C:\\My Apps\"  ", true, "d=[C:\\My Apps]"},
    {" /D=", true, "bad=[/D=]"},
    // Passwords come from a file or the input, never from the line itself.
    {" --password-file pw.txt", false, "pf=[pw.txt]"},
    {" --password-file=\"my pw\"", false, "pf=[my pw]"},
    {" --password-stdin", false, "stdin"},
    {" --password=secret", false, "foreign1=[--password=secret]"},
    // Text that is not ours is counted (it may be for a Setup program).
    {" --bogus", false, "foreign1=[--bogus]"},
    {" /x", true, "foreign1=[/x]"},
    {" /usr/local", false, "foreign1=[/usr/local]"},
    {" /silent", true, "foreign1=[/silent]"},
    {" -help", false, "foreign1=[-help]"},
    {" install now -s", false, "silent foreign2=[install]"},
    // On Linux a '/' word is a path, not a switch; /s alone stays silent.
    {" /t", false, "foreign1=[/t]"},
    {" /t", true, "test"},
    {" \"/s\"", false, "foreign1=[/s]"},
};

TEST(CommandLineSwitches, Table) {
  for (const Case& c : kCases) {
    CommandLine line;
    parseSwitches(c.tail, c.windows, &line);
    EXPECT_EQ(describe(line), c.expected) << "tail \"" << c.tail << "\" " << (c.windows ? "windows" : "linux");
  }
}

TEST(CommandLineSwitches, UsageNamesEverySwitch) {
  for (bool windows : {false, true}) {
    std::string usage = usageText(windows);
    for (const char* name : {"--overwrite", "--password-file", "--password-stdin", "-o+", "help", "--version"})
      EXPECT_NE(usage.find(name), std::string::npos) << name << (windows ? " windows" : " linux");
    EXPECT_NE(usage.find(windows ? "/D=" : "--target"), std::string::npos);
  }
}

}  // namespace
