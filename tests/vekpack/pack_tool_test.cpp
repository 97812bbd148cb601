// The vekpack tool end to end: command lines in, archives read back with
// the module's reader.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "archive/archive_fixture.h"
#include "archive/entry_names.h"
#include "extract/extract_options.h"
#include "extract/sub_data.h"
#include "os/os_shell.h"
#include "platform/file_system.h"
#include "shell/translation.h"
#include "vekpack/packer.h"
#include "vekpack/script_check.h"
#include "vekpack/translation_file.h"

namespace fs = std::filesystem;
using vekpack::PackInternalError;
using vekpack::PackIoError;
using vekpack::PackOk;
using vekpack::PackUsageError;

namespace {

struct Read {
  int type;
  uint16 flags;
  byte method;
  byte unpackVersion;
  uint32 attributes;
  std::string name;
  std::u16string wideName;
  EntryTime mtime;
  Bytes data;
  bool dataOk;
};

// 2021-03-04 05:06:07.1234567 local time.
EntryTime testTime() {
  EntryTime t;
  t.year = 2021;
  t.month = 3;
  t.day = 4;
  t.hour = 5;
  t.minute = 6;
  t.second = 7;
  t.remainder = 1234567;
  return t;
}

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A file that passes for a 64-bit Linux module of ours: an ELF header for
// x86-64 and the module's version text, padded to `size` bytes.
std::string fakeModule(size_t size) {
  std::string m = std::string(
                      "\x7f"
                      "ELF\x02\x01\x01",
                      7) +
                  std::string(11, '\0') + std::string("\x3e\0", 2);
  m += "Morvane SFX module 1.0\n";
  m.resize(size, 'M');
  return m;
}

// Sets an environment variable for a scope (the programs the test starts
// inherit it).
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* variable, const char* value) : name(variable) {
    const char* old = std::getenv(name);
    hadOld = old != nullptr;
    if (hadOld) oldValue = old;
    os::setEnvironmentVariable(name, value);
  }
  ~ScopedEnvironment() { os::setEnvironmentVariable(name, hadOld ? oldValue.c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name;
  bool hadOld = false;
  std::string oldValue;
};

}  // namespace

class PackToolTest : public ArchiveTest {
 protected:
  // A file of the test folder, quoted for the command line.
  std::string at(const std::string& name) { return "\"" + (dir / name).string() + "\""; }

  // Runs vekpack (quiet unless `quiet` is false) with standard output and
  // error in stdout.txt and stderr.txt; `stdinText` is piped in when given,
  // and `folder` is the working folder when given.
  int run(const std::string& args, const std::string& stdinText = "", bool quiet = true,
          const std::string& folder = "") {
    std::string command;
#ifdef _WIN32
    // The test folder may be on another drive than the working folder.
    if (!folder.empty()) command = "cd /d " + at(folder) + " && ";
#else
    if (!folder.empty()) command = "cd " + at(folder) + " && ";
#endif
    if (!stdinText.empty()) command += "echo " + stdinText + "| ";
    // The program is quoted only when it must be: the Windows shell drops the
    // outer quotes of a command line that starts with one.
    std::string program = VEK_VEKPACK_PATH;
    if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
    command += program + (quiet ? " -q " : " ") + args + " >" + at("stdout.txt") + " 2>" + at("stderr.txt");
    int status = std::system(command.c_str());
#ifdef WEXITSTATUS
    return WEXITSTATUS(status);
#else
    return status;
#endif
  }

  void makeTree() {
    fs::create_directories(dir / "root" / "sub");
    writeText(dir / "root" / "a.txt", "hello");
    writeText(dir / "root" / "empty.txt", "");
    writeText(dir / "root" / "ro.txt", "read only");
    fs::permissions(dir / "root" / "ro.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    writeText(dir / "root" / "sub" / u8"\u00e9t\u00e9.txt", "summer");
    std::string big;
    for (int i = 0; i < 20000; i++) big += "line " + std::to_string(i % 300) + " of a compressible text\n";
    writeText(dir / "root" / "sub" / "big.txt", big);
    bigText = bytesOf(big);
    EntryTime t = testTime();
    setFileTimes((dir / "root" / "a.txt").string().c_str(), &t, nullptr, nullptr);
  }

  // Every block of the archive, with each file entry's data.
  std::map<std::string, Read> readAll(const std::string& archive, const char* password = "") {
    std::map<std::string, Read> out;
    ExtractOptions options;
    std::strcpy(options.password, password);
    Archive a(options.password);
    std::string path = (dir / archive).string();
    EXPECT_TRUE(a.openArchive(path.c_str(), nullptr));
    if (!a.isOpen()) return out;
    sfxSize = a.sfxSize;
    solid = a.isSolid;
    Array<byte> c;
    comment = readComment(a, c) ? std::string(reinterpret_cast<char*>(c.data()), c.size()) : "";
    commentMethod = comment.empty() ? 0 : a.subHeader.method;
    EntryReader reader(password);
    while (a.readHeader() > 0 && a.currentType != EndBlock) {
      if (a.currentType == FileBlock) {
        const FileHeader& h = a.fileHeader;
        Read r{FileBlock, h.flags, h.method, h.unpackVersion, h.attributes, h.name, h.wideName, h.mtime, {}, true};
        if (!isDirectory(h)) r.dataOk = reader.read(a, r.data);
        out[h.name] = r;
      }
      a.seekToNext();
    }
    return out;
  }

  std::string textOf(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // What the last run printed, with the line ends of either system read as '\n'.
  std::string printed(const char* stream) {
    std::string text = textOf(std::string(stream) + ".txt");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }

  Bytes bigText;
  uint32 sfxSize = 0;
  bool solid = false;
  std::string comment;
  int commentMethod = 0;
};

TEST_F(PackToolTest, ArgumentErrors) {
  writeText(dir / "in.txt", "x");
  writeText(dir / "pw.txt", "secret\n");
  writeText(dir / "longpw.txt", std::string(128, 'k') + "\n");
  struct Case {
    const char* args;
    int exitCode;
  } cases[] = {
      {"", PackUsageError},
      {"@out", PackUsageError},
      {"-x @out @in", PackUsageError},
      {"-m9 @out @in", PackUsageError},
      {"-t sometimes @out @in", PackUsageError},
      {"-n wide @out @in", PackUsageError},
      {"@out @in -c", PackUsageError},
      {"@out @missing", PackIoError},
      {"-c @missing @out @in", PackIoError},
      {"--sfx @missing @out @in", PackIoError},
      {"@nofolder @in", PackIoError},
      {"--unpack-version 30 @out @in", PackUsageError},
      {"--unpack-version", PackUsageError},
      {"--password-file @pw @out @in", PackUsageError},
      {"-p --password-file @missing @out @in", PackIoError},
      {"-p --password-file @longpw @out @in", PackUsageError},
      {"-v 4095 @out @in", PackUsageError},
      {"-v 10x @out @in", PackUsageError},
      {"-v 99999999999999999999g @out @in", PackUsageError},
      {"--part-names @out @in", PackUsageError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args = c.args;
    for (auto [word, file] : {std::pair{"@out", "out.vek"},
                              {"@in", "in.txt"},
                              {"@missing", "missing.txt"},
                              {"@nofolder", "nofolder/out.vek"},
                              {"@pw", "pw.txt"},
                              {"@longpw", "longpw.txt"}}) {
      for (size_t p; (p = args.find(word)) != std::string::npos;) args.replace(p, std::strlen(word), at(file));
    }
    EXPECT_EQ(run(args), c.exitCode);
    EXPECT_FALSE(fs::exists(dir / "out.vek"));
    std::ifstream err(dir / "stderr.txt");
    std::string first;
    std::getline(err, first);
    EXPECT_EQ(first.rfind("vekpack: ", 0), 0u) << first;
  }
  EXPECT_EQ(run("--help"), PackOk);
}

// Command lines as a person or a script types them: what is stored under
// which name, what is printed, and the exit code.
TEST_F(PackToolTest, CommandLines) {
  fs::create_directories(dir / "tree" / "sub");
  writeText(dir / "tree" / "a.txt", "hello");
  writeText(dir / "tree" / "sub" / "b.txt", "world");
  writeText(dir / "readme.txt", "not a module");
  writeText(dir / "module.bin", fakeModule(0x1000));
  writeText(dir / "script.txt", "Path=C:\\App\r\nSilnet=1\r\n");
  const std::set<std::string> named = {"tree", "tree\\a.txt", "tree\\sub", "tree\\sub\\b.txt"};
  const std::set<std::string> contents = {"a.txt", "sub", "sub\\b.txt"};
  struct Case {
    const char* args;
    const char* folder;  // working folder, or "" for the test folder's parent
    bool quiet;
    int exitCode;
    std::set<std::string> names;  // stored in out.vek when the exit code is 0
    const char* stdoutHas;
    const char* stderrHas;
  } cases[] = {
      {"@out @tree", "", true, PackOk, named, "", ""},
      {"@out @tree/", "", true, PackOk, contents, "", ""},
      {"@out -C @tree", "", true, PackOk, contents, "", ""},
      {"-C @tree @out", "", true, PackOk, contents, "", ""},
      {"../out.vek .", "tree", true, PackOk, contents, "", ""},
      {"../out.vek ../tree/sub/..", "tree", true, PackOk, contents, "", ""},
      // A run's archive found in the folder it packs is left out.
      {"out.vek .", "tree", true, PackOk, {}, "", ""},
      {"@out @tree", "", false, PackOk, named, "out.vek: 4 entries, 10 bytes in, ", ""},
      {"--sfx @module @out @tree/", "", false, PackOk, contents, "64-bit Linux module", ""},
      {"--sfx @readme @out @tree", "", true, PackUsageError, {}, "", "is not an installer module"},
      {"--sfx @module -c @script @out @tree/", "", true, PackOk, contents, "",
       "script.txt:2: warning: unknown command"},
      {"--strict --sfx @module -c @script @out @tree", "", true, PackUsageError, {}, "", "script.txt:2: error: "},
      {"@out @out @tree", "", true, PackUsageError, {}, "", "is the archive being written"},
      {"@out @tree/ @tree/sub/..", "", true, PackUsageError, {}, "", "would have the same name"},
      {"@out @readme/", "", true, PackIoError, {}, "", "vekpack: "},
      {"@out", "", true, PackUsageError, {}, "", "vekpack: nothing to pack\n(see vekpack --help)\n"},
      {"-C", "", true, PackUsageError, {}, "", "vekpack: -C needs a folder\n(see vekpack --help)\n"},
      {"--version", "", true, PackOk, {}, "vekpack 1.0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir / "out.vek");
    fs::remove(dir / "tree" / "out.vek");
    std::string args = c.args;
    for (auto [word, file] : {std::pair{"@out", "out.vek"},
                              {"@tree", "tree"},
                              {"@module", "module.bin"},
                              {"@readme", "readme.txt"},
                              {"@script", "script.txt"}}) {
      for (size_t p; (p = args.find(word)) != std::string::npos;) args.replace(p, std::strlen(word), at(file));
    }
    // "@x/": the separator after the closing quote.
    for (size_t p; (p = args.find("\"/")) != std::string::npos;) args.replace(p, 2, "/\"");
    bool inTree = std::strcmp(c.folder, "tree") == 0;
    if (std::string(c.args) == "out.vek .") {
      // The archive of an earlier run, already in the folder.
      ASSERT_EQ(run(at("tree/out.vek") + " " + at("tree/a.txt")), PackOk);
    }
    EXPECT_EQ(run(args, "", c.quiet, c.folder), c.exitCode);
    std::string out = printed("stdout"), err = printed("stderr");
    EXPECT_NE(out.find(c.stdoutHas), std::string::npos) << out;
    EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
    if (c.exitCode != PackOk) {
      EXPECT_FALSE(fs::exists(dir / "out.vek"));
      // The one error (and a hint for a usage error), not the help text.
      EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 2) << err;
    } else if (!c.names.empty() || inTree) {
      std::map<std::string, Read> got = readAll(inTree && c.args[0] == 'o' ? "tree/out.vek" : "out.vek");
      std::set<std::string> names;
      for (auto& [name, r] : got) names.insert(name);
      EXPECT_EQ(names, inTree && c.args[0] == 'o' ? contents : c.names);
    }
  }
}

// With SOURCE_DATE_EPOCH set, the same tree gives the same bytes: across
// runs, and across two copies made in a different order at different times
// (every time later than the epoch is stored as the epoch). A bad value is a
// usage error.
TEST_F(PackToolTest, ReproducibleBuilds) {
  const char* names[] = {"z.txt", "a.txt", "sub/m.txt", "sub/b.txt", "B.txt"};
  for (const char* copy : {"one", "two"}) {
    fs::create_directories(dir / copy / "sub");
    bool reversed = std::string(copy) == "two";
    for (int i = 0; i < 5; i++) {
      const char* name = names[reversed ? 4 - i : i];
      writeText(dir / copy / name, std::string("text of ") + name);
      EntryTime t = testTime();
      t.year += reversed ? 2 : 1;
      t.second = i * 11;
      setFileTimes((dir / copy / name).string().c_str(), &t, nullptr, nullptr);
    }
  }
  ScopedEnvironment epoch("SOURCE_DATE_EPOCH", "1600000000");  // 2020-09-13, before every file time
  for (const char* level : {"-m0", "-m3 -s"}) {
    SCOPED_TRACE(level);
    std::string common = std::string(level) + " --sfx " + at("module.bin") + " ";
    writeText(dir / "module.bin", fakeModule(0x1000));
    ASSERT_EQ(run(common + at("1.exe") + " " + at("one") + "/"), PackOk);
    ASSERT_EQ(run(common + at("2.exe") + " " + at("one") + "/"), PackOk);
    ASSERT_EQ(run(common + at("3.exe") + " " + at("two") + "/"), PackOk);
    std::string first = textOf("1.exe");
    EXPECT_EQ(textOf("2.exe"), first);
    EXPECT_EQ(textOf("3.exe"), first);
    std::map<std::string, Read> got = readAll("1.exe");
    ASSERT_EQ(got.size(), 6u);
    EntryTime clamped;
    clamped.fromFileTime((1600000000ull + 11644473600ull) * 10000000ull);
    for (auto& [name, r] : got) EXPECT_TRUE(isSameTime(r.mtime, clamped)) << name;
  }
  ScopedEnvironment bad("SOURCE_DATE_EPOCH", "yesterday");
  EXPECT_EQ(run(at("4.exe") + " " + at("one")), PackUsageError);
  EXPECT_FALSE(fs::exists(dir / "4.exe"));
}

// vekpack l / t read what was packed with the module's reader and decoder:
// plain, encrypted headers (with and without the password), a volume set, a
// damaged entry and a file that is no archive.
TEST_F(PackToolTest, ListAndTest) {
  makeTree();
  writeText(dir / "pw.txt", "secret\n");
  ASSERT_EQ(run("-m0 " + at("plain.vek") + " " + at("root") + "/"), PackOk);
  ASSERT_EQ(run("-hp --password-file " + at("pw.txt") + " " + at("enc.vek") + " " + at("root")), PackOk);
  ASSERT_EQ(run("-m0 -v 256k " + at("vol.vek") + " " + at("root")), PackOk);
  ASSERT_TRUE(fs::exists(dir / "vol.v00"));
  // One stored byte of a.txt changed: its CRC no longer matches.
  std::string damaged = textOf("plain.vek");
  size_t hello = damaged.find("hello");
  ASSERT_NE(hello, std::string::npos);
  damaged[hello] = 'j';
  writeText(dir / "damaged.vek", damaged);
  writeText(dir / "readme.txt", "no archive");
  struct Case {
    const char* args;
    int exitCode;
    const char* stdoutHas;
    const char* stderrHas;
  } cases[] = {
      {"l @plain", 0, "sub\\big.txt", ""},
      {"l @plain", 0, "5 files, 1 folders", ""},
      {"t @plain", 0, "all intact", ""},
      {"t @enc", 1, "", "give its password with -p"},
      {"l @enc", 1, "", "has its headers encrypted"},
      {"l -p --password-file @pw @enc", 0, "root\\a.txt", ""},
      {"t -p --password-file @pw @enc", 0, "all intact", ""},
      {"l @vol", 0, "root\\sub\\big.txt", ""},
      {"t @vol", 0, "all intact", ""},
      {"t @damaged", 1, "", "test failed"},
      {"l @readme", 1, "", "is not an archive"},
      {"t @readme", 1, "", "test failed"},
      {"l @plain @readme", PackUsageError, "", "l takes one archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args = c.args;
    for (auto [word, file] : {std::pair{"@plain", "plain.vek"},
                              {"@enc", "enc.vek"},
                              {"@vol", "vol.vek"},
                              {"@damaged", "damaged.vek"},
                              {"@readme", "readme.txt"},
                              {"@pw", "pw.txt"}}) {
      for (size_t p; (p = args.find(word)) != std::string::npos;) args.replace(p, std::strlen(word), at(file));
    }
    EXPECT_EQ(run(args, "", false), c.exitCode);
    std::string out = printed("stdout"), err = printed("stderr");
    EXPECT_NE(out.find(c.stdoutHas), std::string::npos) << out;
    EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
  }
}

TEST_F(PackToolTest, RoundTrips) {
  makeTree();
  // Long enough to be compressed.
  std::string script = "Path=C:\\Program Files\\\xC3\xA9\r\nSilent=1\r\n";
  for (int i = 0; i < 40; i++)
    script += "Shortcut=D, \"app.exe\", \"\", \"App\", \"App " + std::to_string(i) + "\"\r\n";
  std::string scriptAnsi = script;
  scriptAnsi.replace(scriptAnsi.find("\xC3\xA9"), 2, "\xE9");
  writeText(dir / "comment.txt", script);
  writeText(dir / "module.bin", fakeModule(0x18A00));
  const std::string e = "root\\sub\\\x82t\x82.txt";  // é is 0x82 in the OEM code page
  auto check = [&](std::map<std::string, Read>& got) {
    ASSERT_EQ(got.size(), 7u);
    EXPECT_TRUE(got["root"].flags & FileDirectoryMask);
    EXPECT_EQ(got["root"].attributes, 0x10u);
    EXPECT_TRUE(got["root\\sub"].flags & FileDirectoryMask);
    EXPECT_EQ(got["root\\a.txt"].data, bytesOf("hello"));
    EXPECT_EQ(got["root\\empty.txt"].data, Bytes());
    EXPECT_EQ(got["root\\ro.txt"].attributes, 0x21u);
    EXPECT_EQ(got["root\\a.txt"].attributes, 0x20u);
    EXPECT_EQ(got["root\\sub\\big.txt"].data, bigText);
    EXPECT_EQ(got[e].data, bytesOf("summer"));
    for (auto& [name, r] : got) EXPECT_TRUE(r.dataOk) << name;
    EXPECT_EQ(got["root\\a.txt"].mtime.year, 2021);
    EXPECT_EQ(got["root\\a.txt"].mtime.minute, 6);
  };
  struct Case {
    const char* args;
    const char* password;
    std::function<void(std::map<std::string, Read>&)> more;
  } cases[] = {
      {"-m0", "",
       [&](auto& got) {
         for (auto& [name, r] : got) EXPECT_EQ(r.method, 0x30) << name;
         EXPECT_EQ(got["root\\a.txt"].mtime.second, 7);
         EXPECT_EQ(got["root\\a.txt"].mtime.remainder, 1234567);
         EXPECT_EQ(got[e].wideName, u"root\\sub\\\u00e9t\u00e9.txt");
         EXPECT_EQ(got["root\\a.txt"].wideName, u"");
       }},
      {"", "",
       [&](auto& got) {
         EXPECT_EQ(got["root\\sub\\big.txt"].method, 0x33);
         EXPECT_FALSE(solid);
       }},
      {"-m5 -s -c @comment", "",
       [&](auto& got) {
         EXPECT_EQ(comment, script);
         EXPECT_EQ(commentMethod, 0x35);
         EXPECT_TRUE(solid);
         EXPECT_EQ(got["root\\sub\\big.txt"].method, 0x35);
         EXPECT_TRUE(got["root\\sub\\big.txt"].flags & FileSolid);
       }},
      {"-t dos", "",
       [&](auto& got) {
         EXPECT_EQ(got["root\\a.txt"].mtime.second, 6);
         EXPECT_EQ(got["root\\a.txt"].mtime.remainder, 0);
         EXPECT_FALSE(got["root\\a.txt"].flags & FileExtendedTimes);
       }},
      {"-n utf8", "",
       [&](auto& got) {
         EXPECT_EQ(got[e].wideName, u"root\\sub\\\u00e9t\u00e9.txt");
         EXPECT_EQ(got["root\\a.txt"].wideName, u"root\\a.txt");
       }},
      {"-n narrow", "", [&](auto& got) { EXPECT_EQ(got[e].wideName, u""); }},
      {"--no-verify -m4 -s", "", [&](auto& got) { EXPECT_EQ(got["root\\sub\\big.txt"].method, 0x34); }},
      {"-n encoded", "", [&](auto& got) { EXPECT_EQ(got["root\\a.txt"].wideName, u"root\\a.txt"); }},
      {"-c @comment", "", [&](auto&) { EXPECT_EQ(comment, script); }},
      {"-cu @comment", "", [&](auto&) { EXPECT_EQ(comment, scriptAnsi); }},
      {"--sfx @module -c @comment", "",
       [&](auto&) {
         EXPECT_EQ(sfxSize, 0x18A00u);
         EXPECT_FALSE(comment.empty());
       }},
      {"-p", "secret", [&](auto& got) { EXPECT_TRUE(got["root\\sub\\big.txt"].flags & FileEncrypted); }},
      {"-hp -cu @comment", "secret",
       [&](auto& got) {
         EXPECT_TRUE(got["root\\a.txt"].flags & FileEncrypted);
         EXPECT_EQ(comment, scriptAnsi);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir / "out.vek");
    std::string args = c.args;
    for (auto [word, file] : {std::pair{"@comment", "comment.txt"}, {"@module", "module.bin"}}) {
      size_t p = args.find(word);
      if (p != std::string::npos) args.replace(p, std::strlen(word), at(file));
    }
    ASSERT_EQ(run(args + " " + at("out.vek") + " " + at("root"), c.password), PackOk);
    std::map<std::string, Read> got = readAll("out.vek", c.password);
    check(got);
    c.more(got);
  }
  EXPECT_TRUE(hooks.errors.empty());
  EXPECT_TRUE(hooks.passwordPrompts.empty());
  EXPECT_EQ(exitCode(), 0);
}

// Scripted encrypted installer: the password file wins over standard input,
// its first line is the whole password (line end dropped, 127 bytes are
// accepted), every entry carries the version asked for, and the installer
// may be run as a program.
TEST_F(PackToolTest, PasswordFileVersionAndExecutableInstaller) {
  makeTree();
  const std::string password = std::string(120, 'p') + "\xC3\xA9 q#1!";  // 127 bytes
  ASSERT_EQ(password.size(), 127u);
  writeText(dir / "pw.txt", password + "\r\nsecond line\n");
  writeText(dir / "module.bin", fakeModule(0x4000));
  for (const char* version : {"29", "36"}) {
    SCOPED_TRACE(version);
    fs::remove(dir / "setup.bin");
    ASSERT_EQ(run(std::string("-hp -s --unpack-version ") + version + " --password-file " + at("pw.txt") + " --sfx " +
                      at("module.bin") + " " + at("setup.bin") + " " + at("root"),
                  "other"),
              PackOk);
    std::map<std::string, Read> got = readAll("setup.bin", password.c_str());
    ASSERT_EQ(got.size(), 7u);
    for (auto& [name, r] : got) {
      EXPECT_EQ(r.unpackVersion, std::atoi(version)) << name;
      EXPECT_TRUE(r.dataOk) << name;
    }
    EXPECT_EQ(got["root\\sub\\big.txt"].data, bigText);
    EXPECT_TRUE(got["root\\sub\\big.txt"].flags & FileEncrypted);
    EXPECT_EQ(got["root\\sub\\big.txt"].method, 0x33);
  }
  // Execute bits exist only where the host file system keeps them.
  writeText(dir / "probe", "");
  fs::permissions(dir / "probe", fs::perms::owner_exec, fs::perm_options::add);
  if ((fs::status(dir / "probe").permissions() & fs::perms::owner_exec) != fs::perms::none) {
    fs::perms p = fs::status(dir / "setup.bin").permissions();
    EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none);
    for (auto [read, exec] :
         {std::pair{fs::perms::group_read, fs::perms::group_exec}, {fs::perms::others_read, fs::perms::others_exec}}) {
      EXPECT_EQ((p & read) != fs::perms::none, (p & exec) != fs::perms::none);
    }
  }
  EXPECT_TRUE(hooks.errors.empty());
}

// vekpack decodes what it packs before it finishes the archive. A stream
// damaged after packing (as an encoder fault would leave it) stops the run
// with an internal error that names the entry and the level, exit code 2, and
// no archive: none where there was none, the old one where there was one, no
// partial file, no volumes. Without verification the same damage ships.
// Files whose packed bytes outgrow memory go through temporary spool files
// beside the archive (as every input is read in pieces): stored, packed,
// solid, split over volumes, encrypted, and at level 5 with both coders'
// outputs spooled. Each archive tests intact with the module's decoder, and
// no spool file is left behind.
TEST_F(PackToolTest, LargeFilesStreamThroughSpools) {
  fs::create_directories(dir / "large");
  // 1.5 MiB that does not compress, then text: every coder's output passes
  // what a spool keeps in memory.
  std::string noise, text;
  uint32 x = 12345;
  for (int i = 0; i < 3 << 19; i++) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  for (int i = 0; i < 40000; i++) text += "entry " + std::to_string(i * 7919 % 100003) + " of a longer list\n";
  writeText(dir / "large" / "mixed.bin", noise + text);
  writeText(dir / "large" / "small.txt", "hello");
  writeText(dir / "pw.txt", "secret\n");
  const char* cases[] = {"-m0", "-m1", "-m3 -s", "-m2 -v 400k", "-m3 -hp --password-file @pw", "-m5 -s"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    std::string args = c;
    if (size_t p = args.find("@pw"); p != std::string::npos) args.replace(p, 3, at("pw.txt"));
    bool encrypted = args.find("-hp") != std::string::npos;
    for (const auto& f : fs::directory_iterator(dir))
      if (f.path().filename().string().rfind("big.", 0) == 0) fs::remove(f.path());
    ASSERT_EQ(run(args + " " + at("big.vek") + " " + at("large")), PackOk) << printed("stderr");
    std::string test = "t " + std::string(encrypted ? "-p --password-file " + at("pw.txt") + " " : "") + at("big.vek");
    EXPECT_EQ(run(test, "", false), 0) << printed("stderr");
    EXPECT_NE(printed("stdout").find("all intact"), std::string::npos) << printed("stdout");
    EXPECT_EQ(fs::exists(dir / "big.v00"), args.find("-v") != std::string::npos);
    for (const auto& f : fs::directory_iterator(dir))
      EXPECT_EQ(f.path().filename().string().find(".spool"), std::string::npos) << f.path();
  }
}

TEST_F(PackToolTest, VerificationStopsABrokenStream) {
  makeTree();
  writeText(dir / "old.vek", "an earlier archive");
  struct Case {
    const char* name;
    int level;
    bool solid;
    uint64 volumeSize;
    const char* output;
  } cases[] = {
      {"default level", -1, false, 0, "out.vek"},
      {"best level, solid", 5, true, 0, "out.vek"},
      {"fast level, volumes", 1, false, 64 << 10, "out.vek"},
      {"over an existing archive", 3, true, 0, "old.vek"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vekpack::PackOptions options;
    options.archivePath = (dir / c.output).string();
    options.inputs = {(dir / "root").string()};
    options.level = c.level;
    options.solid = c.solid;
    options.volumeSize = c.volumeSize;
    options.showProgress = false;
    // Only big.txt packs to more than a few bytes.
    options.damagePacked = [](Bytes& packed) {
      if (packed.size() > 200) packed[packed.size() / 2] ^= 0x24;
    };
    testing::internal::CaptureStderr();
    int result = vekpack::runPack(options);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, PackInternalError);
    EXPECT_EQ(err.rfind("vekpack: internal error: 'root\\sub\\big.txt' does not decode", 0), 0u) << err;
    EXPECT_NE(err.find("-m" + std::to_string(c.level < 0 ? 3 : c.level)), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "out.vek"));
    EXPECT_FALSE(fs::exists(dir / "out.v00"));
    std::ifstream old(dir / "old.vek");
    std::string oldText;
    std::getline(old, oldText);
    EXPECT_EQ(oldText, "an earlier archive");
    for (const auto& f : fs::directory_iterator(dir))
      EXPECT_EQ(f.path().filename().string().find(".partial"), std::string::npos) << f.path();
  }

  vekpack::PackOptions unchecked;
  unchecked.archivePath = (dir / "out.vek").string();
  unchecked.inputs = {(dir / "root").string()};
  unchecked.showProgress = false;
  unchecked.verify = false;
  unchecked.damagePacked = [](Bytes& packed) {
    if (packed.size() > 200) packed[packed.size() / 2] ^= 0x24;
  };
  ASSERT_EQ(vekpack::runPack(unchecked), PackOk);
  std::map<std::string, Read> got = readAll("out.vek");
  EXPECT_FALSE(got["root\\sub\\big.txt"].dataOk) << "the damage reaches the archive unnoticed";
  hooks.errors.clear();
}

// A file that changes after it was read for packing: the check after
// packing compares the stream with the file as it reads now, and a file
// stored as it is (packing did not pay) is read once more to be copied.
// Either way the file is blamed, not the encoder or the disk: exit 1 and
// the file's name, whether it was rewritten or cut short, checked or not.
TEST_F(PackToolTest, AFileChangedWhilePackedIsAnInputError) {
  makeTree();
  std::string noise;
  uint32 x = 987654321;
  for (int i = 0; i < 90000; i++) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  writeText(dir / "root" / "noise.bin", noise);
  struct Case {
    const char* name;
    bool solid;
    bool verify;
    const char* file;  // the file changed while its packed bytes are at hand
    bool shorten;      // cut to half its size instead of one byte flipped
  } cases[] = {
      {"rewritten, checked", false, true, "big.txt", false},
      {"rewritten, solid group, checked", true, true, "big.txt", false},
      {"cut short, checked", false, true, "big.txt", true},
      {"stored, rewritten, unchecked", false, false, "noise.bin", false},
      {"stored, cut short, unchecked", false, false, "noise.bin", true},
      {"stored, cut short, checked", false, true, "noise.bin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path changed = std::string(c.file) == "big.txt" ? dir / "root" / "sub" / "big.txt" : dir / "root" / "noise.bin";
    std::string original = textOf(fs::relative(changed, dir).string());
    vekpack::PackOptions options;
    options.archivePath = (dir / "out.vek").string();
    options.inputs = {(dir / "root").string()};
    options.solid = c.solid;
    options.verify = c.verify;
    options.showProgress = false;
    // The seam is called with every packed entry; only the chosen file packs
    // to more than 200 bytes and differs from the rest in size.
    options.damagePacked = [&](Bytes& packed) {
      bool isNoise = packed.size() > 80000;
      if (packed.size() <= 200 || isNoise != (changed.filename() == "noise.bin")) return;
      std::string text = original;
      if (c.shorten) {
        text.resize(text.size() / 2);
      } else {
        text[text.size() / 2] ^= 0x01;
      }
      writeText(changed, text);
    };
    testing::internal::CaptureStderr();
    int result = vekpack::runPack(options);
    std::string err = testing::internal::GetCapturedStderr();
    std::string stored = changed.filename() == "noise.bin" ? "root\\noise.bin" : "root\\sub\\big.txt";
    EXPECT_EQ(result, PackIoError);
    EXPECT_EQ(err, "vekpack: '" + stored + "' changed while it was packed; no archive was written\n");
    EXPECT_FALSE(fs::exists(dir / "out.vek"));
    writeText(changed, original);
  }
}

namespace {

// The script checker: each script gives its problems as "line: start of the
// text"; a clean script gives none.
TEST(ScriptCheck, ReportsWhatTheModuleWouldPassOver) {
  struct Case {
    const char* script;
    std::vector<std::string> problems;
  } cases[] = {
      {"Path=C:\\App\r\nSilent=1\r\nsetup=app.exe /i\r\n; note\r\n\r\nText\r\n{\r\nHello\r\n}\r\nTempMode\r\n", {}},
      {"License=Terms\nAgree to this.\n}\nOverwrite=2\nSilent\n", {}},
      {"Silnet=1\r\nPath =C:\\x\r\n", {"1: unknown command 'Silnet'", "2: unknown command 'Path ' (no spaces"}},
      {"Silent=yes\nOverwrite=all\nSetup=\n", {"1: Silent takes one digit", "2: Overwrite takes", "3: Setup without"}},
      {"Text\n{\nWelcome\nDelete=*.tmp\n}\n}\n",
       {"4: this line of a text block is also run as the command Delete", "6: '}' closes no block"}},
      {"Title=App\nLicense\n{\nno end\n", {"2: the text block starting here is never closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<vekpack::ScriptProblem> got = vekpack::checkScript(c.script);
    ASSERT_EQ(got.size(), c.problems.size());
    for (size_t i = 0; i < got.size(); i++) {
      std::string shown = std::to_string(got[i].line) + ": " + got[i].text;
      EXPECT_EQ(shown.rfind(c.problems[i], 0), 0u) << shown;
    }
  }
}

TEST(TranslationFile, Utf8BecomesAsciiEscapes) {
  struct Case {
    std::string in;
    const char* out;  // nullptr: rejected
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFk=\"a\"", "k=\"a\""},  // the byte order mark goes
      {"k=\"\xC3\xA9\xD7\x90\"", "k=\"\\u00e9\\u05d0\""},
      {"k=\"\xF0\x9F\x98\x80\"", "k=\"\\ud83d\\ude00\""},
      {"k=\"\xE9\"", nullptr},          // a code page byte, not UTF-8
      {"k=\"\xC0\xAF\"", nullptr},      // overlong
      {"k=\"\xED\xA0\x80\"", nullptr},  // a surrogate
      {"k=\"\xE2\x82\"", nullptr},      // cut short
  };
  for (const Case& c : cases) {
    vekpack::Bytes out;
    std::string error;
    bool ok = vekpack::utf8ToBlock(vekpack::Bytes(c.in.begin(), c.in.end()), out, error);
    if (c.out == nullptr) {
      EXPECT_FALSE(ok) << c.in;
      EXPECT_NE(error.find("not UTF-8"), std::string::npos);
    } else {
      ASSERT_TRUE(ok) << c.in;
      EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
    }
  }
}

TEST(TranslationFile, TemplateListsEveryKeyWithItsEnglishText) {
  std::string t = vekpack::translationTemplate();
  char key[9];
  for (auto [english, context, kind, value] :
       {std::tuple{"Close", (const char*)nullptr, 's', "\"Close\""},
        std::tuple{"Errors encountered while performing the operation\nLook at the information window for more details",
                   (const char*)nullptr, 's',
                   "\"Errors encountered while performing the operation\\nLook at the information window for more "
                   "details\""},
        std::tuple{"Bro&wse...", "STARTDLG", '$', "\"Bro&wse...\""}, std::tuple{"", "STARTDLG", '$', "\"100*100\""},
        std::tuple{"LTR", "LTR", '$', "\"LTR\""}}) {
    translationKey(english, context, kind, key);
    EXPECT_NE(t.find(std::string(key) + "=" + value + "\r\n"), std::string::npos) << english;
  }
  EXPECT_EQ(t.rfind("**"
                    "*messages***\r\n",
                    0),
            0u);
}

}  // namespace
