// The vekpack command line: options to a PackOptions record.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "os/os_args.h"
#include "os/os_shell.h"
#include "unpack/unpack_version.h"
#include "vekpack/inspect.h"
#include "vekpack/packer.h"
#include "vekpack/pe_resources.h"
#include "vekpack/translation_file.h"

namespace vekpack {

namespace {

// Printed to standard output by -h and --help, after which the program exits with PackOk and
// ignores any remaining arguments.
const char kUsage[] =
    "usage: vekpack [options] ARCHIVE PATH...\n"
    "       vekpack l|t [-p [--password-file FILE]] ARCHIVE\n"
    "Packs files and folders (recursively) into the Vek archive ARCHIVE.\n"
    "A folder is stored under its name (dir -> dir\\a.txt); with a trailing\n"
    "separator, or as \".\", its contents are stored at the top (dir/ -> a.txt).\n"
    "l lists the entries of an archive or installer, t tests them (decodes each\n"
    "and checks it, writing nothing), with the module's own reader and decoder.\n"
    "To pack into an archive named l or t, write ./l or ./t.\n"
    "\n"
    "options:\n"
    "  -C DIR           pack the contents of DIR at the top (the same as DIR/)\n"
    "  -m0              store entries without compression\n"
    "  -m1 ... -m5      compression level, fast to best (default: -m3); -m5 also\n"
    "                   tries the context-model coder on each entry and takes it\n"
    "                   where it is at least a quarter (and 4 KiB) smaller, as\n"
    "                   it extracts many times slower, with up to 64 MiB of memory\n"
    "  -s               solid archive: compressed entries continue one another\n"
    "  -t dos|precise   times: DOS date-time only, or also the modification time\n"
    "                   to 100 ns (default: precise)\n"
    "  -n auto|narrow|encoded|utf8\n"
    "                   Unicode names: auto stores the encoded form next to the\n"
    "                   narrow name when a name has non-ASCII characters (default)\n"
    "  -c FILE          archive comment from FILE, stored as its bytes\n"
    "  -cu FILE         archive comment from FILE as UTF-16 text (FILE is UTF-8,\n"
    "                   or UTF-16LE with a byte-order mark)\n"
    "  --strict         with --sfx and -c/-cu: problems found in the script\n"
    "                   (unknown commands, unclosed blocks, values the module\n"
    "                   does not understand) are errors, not warnings\n"
    "  -p               encrypt the entries; the password is asked on the terminal\n"
    "                   or read as the first line of standard input\n"
    "  -hp              encrypt the entries, the comment and every header\n"
    "  --password-file FILE\n"
    "                   with -p or -hp: the password is the first line of FILE\n"
    "                   (for scripted builds); at most 127 bytes\n"
    "  --unpack-version 29|36\n"
    "                   version written in the entries, which also selects the\n"
    "                   key derivation of encrypted ones (default: 29)\n"
    "  --sfx MODULE     put MODULE before the archive: the output is an installer\n"
    "                   (made executable)\n"
    "  --translation-template FILE\n"
    "                   write every text the module can translate, with its\n"
    "                   key, to FILE (UTF-8): the start of a --translation block\n"
    "  --translation FILE\n"
    "                   with --sfx: put the translation block in FILE between\n"
    "                   the module and the archive (lines key=\"text\"; the\n"
    "                   block's marker line is added when FILE lacks it)\n"
    "  --icon FILE.ico  with a Windows --sfx module: the installer's icon (every\n"
    "                   image of FILE.ico; it replaces the module's icon)\n"
    "  --version-info KEY=VALUE\n"
    "                   with a Windows --sfx module: a text of the installer's\n"
    "                   version information (VALUE in UTF-8); repeatable. KEY is\n"
    "                   one of ProductName, CompanyName, FileDescription,\n"
    "                   FileVersion, ProductVersion, LegalCopyright,\n"
    "                   LegalTrademarks, Comments, InternalName,\n"
    "                   OriginalFilename, PrivateBuild, SpecialBuild.\n"
    "                   FileVersion and ProductVersion of the form a.b.c.d (each\n"
    "                   0 to 65535) also set the numeric version\n"
    "  --manifest-level asInvoker|highestAvailable|requireAdministrator\n"
    "                   with a Windows --sfx module: the execution level the\n"
    "                   installer asks of Windows (default: asInvoker, the\n"
    "                   rights of whoever starts it)\n"
    "  -v SIZE          multi-volume: each volume carries at most SIZE bytes of\n"
    "                   archive (suffix k, m or g for KiB, MiB, GiB; at least\n"
    "                   4k); the first volume is ARCHIVE, the next ones are named\n"
    "                   ARCHIVE with the extension .v00, .v01, ...\n"
    "  --part-names     with -v: name the volumes NAME.part1.EXT, NAME.part2.vek,\n"
    "                   ... instead\n"
    "  --no-verify      do not decode each packed entry (each solid group as a\n"
    "                   whole) and compare it with its input before the archive\n"
    "                   is finished; faster, but an encoder fault would then go\n"
    "                   unnoticed until extraction\n"
    "  -q               quiet: no progress line, no summary\n"
    "  -h, --help       this text\n"
    "  --version        the version of vekpack\n"
    "\n"
    "exit codes: 0 done, 1 a file could not be read or written, 2 bad arguments\n"
    "or an internal error (a packed entry did not decode to its input); the\n"
    "archive is written only when the exit code is 0\n"
    "l and t: 0 when the archive reads (t: every entry decodes intact), else 1\n"
    "\n"
    "environment: SOURCE_DATE_EPOCH (seconds since 1970 UTC) makes a build\n"
    "reproducible: no stored time is later than it\n";

// Printed to standard output by --version, which also ends the program at once with PackOk.
const char kVersion[] = "vekpack 1.0 (Morvane SFX)\n";

// Every argument problem goes through here: the message goes to stderr with a pointer to --help,
// and the returned PackUsageError is what vekpackMain gives back as its exit code.
int usageError(const std::string& text) {
  std::fprintf(stderr, "vekpack: %s\n(see vekpack --help)\n", text.c_str());
  return PackUsageError;
}

// Longest password the module accepts, in bytes.
constexpr size_t kMaxPassword = kPasswordSize - 1;

// vekpackMain maps Missing to a usage error, Unreadable to PackIoError and TooLong to
// PackUsageError, each with its own message.
enum class PasswordRead { Ok, Missing, Unreadable, TooLong };

// The first line of `in` without its line end (LF or CR LF).
bool firstLine(std::istream& in, std::string& out) {
  // An empty stream gives false; a last line without a line end is still read whole.
  if (!std::getline(in, out)) return false;
  // Only one trailing CR is removed, so a file written with CR LF line ends yields the same
  // password as one with LF.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

// The password from a file, the terminal without echo, or the first line of
// standard input. Passwords never come from the command line, where other
// users of the machine could read them. Longer passwords than the module
// reads are refused rather than cut, which would make the archive unreadable.
PasswordRead readPassword(const std::string& file, std::string& out) {
  // Every path starts from an empty `out`, so a read that fails or finds nothing ends in Missing
  // below.
  out.clear();
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened is Unreadable, while an empty file falls through to Missing;
    // the result of firstLine is not needed because an empty `out` already says nothing was read.
    if (!in) return PasswordRead::Unreadable;
    firstLine(in, out);
  } else if (os::hasTerminal()) {
    // Room for more than the limit, so that a longer password is noticed.
    char buffer[kMaxPassword + 2] = {};
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    // Only a successful read is copied into `out`; on failure `out` stays empty and the result is
    // Missing.
    bool ok = os::readTerminalLine(buffer, sizeof(buffer), false);
    std::fputs("\n", stderr);
    if (ok) out = buffer;
    // The stack copy is zeroed once it has been copied, so the password does not linger in the
    // buffer.
    std::memset(buffer, 0, sizeof(buffer));
  } else {
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.swap(line);
  }
  if (out.empty()) return PasswordRead::Missing;
  // The limit is in bytes: a password of exactly kMaxPassword bytes passes, one byte more is
  // refused.
  if (out.size() > kMaxPassword) {
    // The characters are overwritten before clear, which would otherwise leave them in the
    // string's storage.
    std::fill(out.begin(), out.end(), '\0');
    out.clear();
    return PasswordRead::TooLong;
  }
  return PasswordRead::Ok;
}

// "4096", "64k", "10m", "1g": bytes; 0 when the text is not a size.
uint64 parseSize(const std::string& text) {
  // A text that does not start with a digit (empty, a sign, a space) is not a size.
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  size_t used = 0;
  uint64 n = 0;
  while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
    // Keeps n * 10 + 9 within 64 bits, so an over-long number gives 0 instead of wrapping.
    if (n > (~0ull - 9) / 10) return 0;
    n = n * 10 + uint64(text[used++] - '0');
  }
  // The suffix must be exactly one of k, m or g in either case; anything else after the digits,
  // such as "10kb" or "4 k", gives 0.
  std::string suffix = text.substr(used);
  uint64 unit = 1;
  if (suffix == "k" || suffix == "K") unit = 1024;
  else if (suffix == "m" || suffix == "M") unit = 1024 * 1024;
  else if (suffix == "g" || suffix == "G") unit = 1024ull * 1024 * 1024;
  else if (!suffix.empty()) return 0;
  // Checks that the multiplication cannot wrap before it is done; "17179869184g", for example, is
  // refused.
  if (n > ~0ull / unit) return 0;
  // Example: "64k" gives 64 * 1024 = 65536, and "4096" gives 4096 with unit 1.
  return n * unit;
}

}  // namespace

// Returns the process exit code. All arguments are parsed first, then the options are checked
// against one another, the password is read, and the work goes either to listing or testing or to
// runPack.
int vekpackMain(int argc, char** argv) {
  PackOptions options;
  std::string passwordFile;
  // Arguments in order; `contents` marks a -C folder, which is an input
  // wherever it stands (the archive is the first plain argument).
  struct Argument {
    std::string text;
    bool contents;
  };
  // Kept in command-line order; the first entry that is not a -C folder becomes the archive, and
  // all the others become inputs.
  std::vector<Argument> positional;
  // After "--", every argument is positional, even one that starts with '-'.
  bool optionsEnded = false;
  // Version texts are stored as Unicode: they are taken from the full
  // command line, not from argv's code page (os_args.h).
  const std::vector<std::string> texts = os::utf8Arguments(argc, argv);
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // Consumes the next argument and advances `i` past it; false when the option is the last
    // argument, which each caller turns into a usage error.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // A lone "-" and an empty argument are taken as names, not options.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back({arg, false});
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return PackOk;
    } else if (arg == "--version") {
      std::fputs(kVersion, stdout);
      return PackOk;
    } else if (arg == "-C") {
      std::string folder;
      if (!value(folder) || folder.empty()) return usageError("-C needs a folder");
      // A trailing separator is what stands for a folder's contents.
      if (folder.back() != '/' && folder.back() != '\\') folder += '/';
      positional.push_back({folder, true});
    } else if (arg.size() == 3 && arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5') {
      options.level = arg[2] - '0';
    } else if (arg == "-s") {
      options.solid = true;
    } else if (arg == "--strict") {
      options.strictScript = true;
    } else if (arg == "--no-verify") {
      options.verify = false;
    } else if (arg == "-q") {
      options.showProgress = false;
    } else if (arg == "-t") {
      std::string v;
      if (!value(v)) return usageError("-t needs a value");
      if (v == "dos") options.times = TimeMode::Dos;
      else if (v == "precise") options.times = TimeMode::Precise;
      else return usageError("unknown time mode '" + v + "'");
    } else if (arg == "-n") {
      std::string v;
      if (!value(v)) return usageError("-n needs a value");
      if (v == "auto") options.names = NameMode::Auto;
      else if (v == "narrow") options.names = NameMode::Narrow;
      else if (v == "encoded") options.names = NameMode::Encoded;
      else if (v == "utf8") options.names = NameMode::Utf8;
      else return usageError("unknown name mode '" + v + "'");
    } else if (arg == "-c" || arg == "-cu") {
      // A later -c or -cu replaces an earlier one, and the UTF-16 choice follows the last one
      // given.
      if (!value(options.commentFile)) return usageError(arg + " needs a file");
      options.commentUtf16 = arg == "-cu";
    } else if (arg == "-p" || arg == "-hp") {
      options.encryptEntries = true;
      // -hp implies -p, so header encryption always comes with entry encryption.
      if (arg == "-hp") options.encryptHeaders = true;
    } else if (arg == "--password-file") {
      if (!value(passwordFile)) return usageError("--password-file needs a file");
    } else if (arg == "--unpack-version") {
      std::string v;
      if (!value(v)) return usageError("--unpack-version needs a value");
      if (v == "29") options.unpackVersion = kUnpackVersion29;
      else if (v == "36") options.unpackVersion = kUnpackVersion36;
      else return usageError("unknown unpack version '" + v + "' (29 or 36)");
    } else if (arg == "--sfx") {
      if (!value(options.sfxModule)) return usageError("--sfx needs a module");
    } else if (arg == "-v") {
      std::string v;
      if (!value(v)) return usageError("-v needs a size");
      // parseSize gives 0 for text that is not a size, so the single check below refuses both bad
      // text and sizes under 4096; "4k" is exactly the minimum.
      options.volumeSize = parseSize(v);
      if (options.volumeSize < 4096) return usageError("bad volume size '" + v + "' (at least 4k)");
    } else if (arg == "--part-names") {
      options.partNames = true;
    } else if (arg == "--translation") {
      if (!value(options.translationFile)) return usageError("--translation needs a file");
    } else if (arg == "--icon") {
      if (!value(options.branding.iconPath) || options.branding.iconPath.empty())
        return usageError("--icon needs a .ico file");
    } else if (arg == "--version-info") {
      if (i + 1 >= argc) return usageError("--version-info needs KEY=VALUE");
      // The value is read from the UTF-8 texts rather than argv, so that non-ASCII version texts
      // survive the code page.
      std::string v = texts[++i];
      size_t equals = v.find('=');
      std::string key = canonicalVersionKey(v.substr(0, equals));
      if (equals == std::string::npos) return usageError("--version-info needs KEY=VALUE, not '" + v + "'");
      if (key.empty()) {
        std::fprintf(stderr, "vekpack: unknown version-info key '%s'\n", v.substr(0, equals).c_str());
        return PackUsageError;
      }
      // Repeatable: pairs are appended in the order given.
      options.branding.versionInfo.emplace_back(key, v.substr(equals + 1));
    } else if (arg == "--manifest-level") {
      if (!value(options.branding.manifestLevel)) return usageError("--manifest-level needs a level");
      if (!manifestLevelKnown(options.branding.manifestLevel))
        return usageError("unknown manifest level '" + options.branding.manifestLevel +
                          "' (asInvoker, highestAvailable or requireAdministrator)");
    } else if (arg == "--translation-template") {
      std::string file;
      if (!value(file)) return usageError("--translation-template needs a file");
      // Writes the template and exits with its result, without packing and without looking at the
      // arguments that follow.
      return writeTranslationTemplate(file);
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }
  // Example: "vekpack -C src out.vek" makes out.vek the archive, because the -C entry before it is
  // skipped.
  auto archive = std::find_if(positional.begin(), positional.end(), [](const Argument& a) { return !a.contents; });
  if (archive == positional.end()) return usageError("no archive name given");
  // At least two positional entries are needed: the archive and one input, where a -C folder
  // counts as an input.
  if (positional.size() < 2) return usageError("nothing to pack");
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long seconds = std::strtoll(epoch, &end, 10);
    // The first character must be a digit (refusing empty, signed or space-led values), strtoll
    // must consume the whole text, and the value must lie within the accepted range.
    if (*epoch < '0' || *epoch > '9' || *end != 0 || seconds < 0 || seconds > 253402300799)
      return usageError(std::string("SOURCE_DATE_EPOCH is not a number of seconds: '") + epoch + "'");
    options.latestTime = seconds;
  }
  // These cross-option checks run after the whole command line is parsed, so the order in which
  // options are written does not matter.
  if (!passwordFile.empty() && !options.encryptEntries) return usageError("--password-file needs -p or -hp");
  if (!options.translationFile.empty() && options.sfxModule.empty()) return usageError("--translation needs --sfx");
  if (options.branding.any() && options.sfxModule.empty())
    return usageError("--icon, --version-info and --manifest-level need --sfx");
  if (options.partNames && options.volumeSize == 0) return usageError("--part-names needs -v");
  // The password is read before the l and t dispatch, so "vekpack l -p ARCHIVE" asks for it too,
  // and the password is passed on to listing and testing.
  if (options.encryptEntries) {
    switch (readPassword(passwordFile, options.password)) {
      case PasswordRead::Ok:
        break;
      case PasswordRead::Missing:
        return usageError("no password given");
      case PasswordRead::Unreadable:
        std::fprintf(stderr, "vekpack: cannot read the password file %s\n", passwordFile.c_str());
        return PackIoError;
      case PasswordRead::TooLong:
        std::fputs("vekpack: the password is longer than 127 bytes\n", stderr);
        return PackUsageError;
    }
  }
  // vekpack l FILE / vekpack t FILE.
  const bool inspect = !positional[0].contents && (positional[0].text == "l" || positional[0].text == "t");
  // Exactly one archive must follow l or t; a -C folder never counts as the command, so only a
  // literal positional l or t selects inspection.
  if (inspect && positional.size() != 2)
    return usageError(positional[0].text + " takes one archive (to pack into an archive named " + positional[0].text +
                      ", write ./" + positional[0].text + ")");
  if (inspect) {
    if (positional[1].contents) return usageError("-C makes no sense with " + positional[0].text);
    // Without -p the password is empty when passed to listArchive or testArchive.
    return positional[0].text == "l" ? listArchive(positional[1].text, options.password)
                                     : testArchive(positional[1].text, options.password);
  }
  options.archivePath = archive->text;
  // Every positional entry except the archive becomes an input in its original order, including -C
  // folders that stood before the archive name.
  for (auto a = positional.begin(); a != positional.end(); ++a)
    if (a != archive) options.inputs.push_back(a->text);
  return runPack(options);
}

}  // namespace vekpack
