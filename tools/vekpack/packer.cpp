// Packer: inputs to entries, entries to an archive file.
#include "vekpack/packer.h"
#include "platform/utf8.h"
#include "vekpack/translation_file.h"

#include <cstring>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "archive/volume.h"
#include "os/os_shell.h"
#include "platform/byte_order.h"
#include "platform/charset.h"
#include "platform/find_file.h"
#include "vekpack/compress_hook.h"
#include "vekpack/crypt_hook.h"
#include "vekpack/script_check.h"
#include "vekpack/verify_hook.h"

namespace fs = std::filesystem;

namespace vekpack {

namespace {

struct Input {
  fs::path path;
  std::string storedName;  // UTF-8, '\\' separators
  bool isFolder = false;
  bool named = false;  // named on the command line, not found in a folder
  uint64 size = 0;
};

void printError(const std::string& text) { std::fprintf(stderr, "vekpack: %s\n", text.c_str()); }

std::string utf8Of(const fs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

bool hasNonAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool readWholeFile(const fs::path& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  out.resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) return false;
  return true;
}

// The local calendar time of a file's modification time, as the DOS
// date-time and the parts the extended record adds, and its attributes.
struct FileInfo {
  uint32 dosTime = 0;
  bool oddSecond = false;
  uint32 remainder = 0;  // 100 ns units below the second
  uint32 attributes = 0;
};

// The read-only, hidden, system, folder and archive attributes.
constexpr uint32 kKeptAttributes = 0x37;

FileInfo fileInfoOf(const fs::path& path, bool isFolder, int64 latestTime) {
  FileInfo info;
  info.attributes = isFolder ? 0x10 : 0x20;
  info.dosTime = makeDosTime(1980, 1, 1, 0, 0, 0);
  // The platform's lookup gives the time to 100 ns on every system.
  std::u16string wide = path.u16string();
  std::string narrow = utf8Of(path);
  FindData fd;
  if (wide.size() >= kNameSize || narrow.size() >= kNameSize || !findOne(narrow.c_str(), &fd, wide.c_str()))
    return info;
  info.attributes = (fd.attributes & kKeptAttributes) | (isFolder ? 0x10 : 0);
  EntryTime t = fd.mtime;
  // A reproducible build stores no time later than the one it is given, so
  // that files touched by a checkout or a copy give the same archive.
  if (latestTime >= 0) {
    const uint64 latest = (static_cast<uint64>(latestTime) + 11644473600ull) * 10000000ull;
    if (t.toFileTime() > latest) t.fromFileTime(latest);
  }
  if (t.year < 1980 || t.year > 2107) return info;
  info.dosTime = makeDosTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
  info.oddSecond = (t.second & 1) != 0;
  info.remainder = static_cast<uint32>(t.remainder);
  return info;
}

// Collects `path` (stored as `name`) and, for a folder, everything below it
// in name order.
bool collect(const fs::path& path, const std::string& name, std::vector<Input>& out);

// The children of a folder in name order (byte order of their names), so that
// the order the file system lists them in does not change the archive.
bool childrenOf(const fs::path& path, std::vector<fs::path>& children) {
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  if (ec) {
    printError("cannot read folder " + utf8Of(path));
    return false;
  }
  std::sort(children.begin(), children.end());
  return true;
}

bool collect(const fs::path& path, const std::string& name, std::vector<Input>& out) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    printError("cannot find " + utf8Of(path));
    return false;
  }
  Input in;
  in.path = path;
  in.storedName = name;
  if (fs::is_directory(st)) {
    in.isFolder = true;
    out.push_back(in);
    std::vector<fs::path> children;
    if (!childrenOf(path, children)) return false;
    for (const fs::path& child : children)
      if (!collect(child, name + "\\" + utf8Of(child.filename()), out)) return false;
    return true;
  }
  in.size = fs::file_size(path, ec);
  if (ec) {
    printError("cannot read " + utf8Of(path));
    return false;
  }
  out.push_back(in);
  return true;
}

// Collects one command-line argument. A folder named with a trailing
// separator ("dir/"), or as "." or ".." or a root, gives its contents at the
// top of the archive; anything else is stored under its last component.
bool collectArgument(const std::string& argument, std::vector<Input>& out) {
  fs::path p(argument);
  std::string last = utf8Of(p.filename());
  size_t first = out.size();
  if (!last.empty() && last != "." && last != "..") {
    if (!collect(p, last, out)) return false;
  } else {
    std::error_code ec;
    if (!fs::exists(p, ec)) {
      printError("cannot find " + argument);
      return false;
    }
    if (!fs::is_directory(p, ec)) {
      printError(argument + " is not a folder (a name that ends in a separator stands for a folder's contents)");
      return false;
    }
    std::vector<fs::path> children;
    if (!childrenOf(p, children)) return false;
    for (const fs::path& child : children)
      if (!collect(child, utf8Of(child.filename()), out)) return false;
  }
  for (size_t i = first; i < out.size(); i++) out[i].named = i == first && !last.empty() && last != "." && last != "..";
  return true;
}

// Folded for comparing names as the module's file systems do (ASCII case).
std::string foldedName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

class Progress {
 public:
  Progress(bool wanted, uint64 totalSize) : enabled(wanted && os::isTerminalOutput()), total(totalSize) {}
  void show(uint64 done, const std::string& name) {
    if (!enabled) return;
    int percent = total ? static_cast<int>(done * 100 / total) : 100;
    std::string shown = name.size() > 60 ? "..." + name.substr(name.size() - 57) : name;
    std::printf("\r%3d%% %-60s", percent, shown.c_str());
    std::fflush(stdout);
  }
  void end() {
    if (!enabled) return;
    std::printf("\r%3d%% %-60s\n", 100, "");
    std::fflush(stdout);
  }

 private:
  bool enabled;
  uint64 total;
};

Entry entryFor(const Input& in, const PackOptions& options) {
  Entry e;
  std::u16string wide = utf8ToUtf16(in.storedName);
  e.name = narrowOemName(wide);
  switch (options.names) {
    case NameMode::Auto:
      if (hasNonAscii(in.storedName)) {
        e.wideName = wide;
        e.nameForm = NameForm::Encoded;
      } else {
        e.nameForm = NameForm::Narrow;
      }
      break;
    case NameMode::Narrow:
      e.nameForm = NameForm::Narrow;
      break;
    case NameMode::Encoded:
      e.wideName = wide;
      e.nameForm = NameForm::Encoded;
      break;
    case NameMode::Utf8:
      e.wideName = wide;
      e.nameForm = NameForm::Utf8;
      break;
  }
  FileInfo info = fileInfoOf(in.path, in.isFolder, options.latestTime);
  e.dosTime = info.dosTime;
  if (options.times == TimeMode::Precise) {
    ExtendedTimes times;
    times.mtime.present = true;
    times.mtime.oddSecond = info.oddSecond;
    times.mtime.remainder = info.remainder;
    e.times = times;
  }
  e.attributes = info.attributes;
  if (in.isFolder) e.flags |= FileDirectoryMask;
  return e;
}

bool loadComment(const PackOptions& options, Bytes& out) {
  if (!readWholeFile(options.commentFile, out)) {
    printError("cannot read comment file " + options.commentFile);
    return false;
  }
  if (!options.commentUtf16) return true;
  // UTF-16LE with a byte-order mark is taken as it is; anything else is
  // UTF-8 text and converted.
  if (out.size() >= 2 && out[0] == 0xFF && out[1] == 0xFE) {
    out.erase(out.begin(), out.begin() + 2);
    return true;
  }
  std::string text(out.begin(), out.end());
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::u16string wide = utf8ToUtf16(text);
  out.clear();
  for (char16_t c : wide) {
    out.push_back(static_cast<byte>(c));
    out.push_back(static_cast<byte>(c >> 8));
  }
  return true;
}

// An installer runs like any program: execute permission for whoever may
// read it (the read bits follow the user's file creation mask).
bool makeExecutable(const std::string& path) {
  std::error_code ec;
  fs::perms p = fs::status(path, ec).permissions();
  if (ec) return false;
  fs::perms add = fs::perms::none;
  if ((p & fs::perms::owner_read) != fs::perms::none) add |= fs::perms::owner_exec;
  if ((p & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((p & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  fs::permissions(path, add, fs::perm_options::add, ec);
  return !ec;
}

// What an interrupt removes (os::removeOnInterrupt): the partly written
// archive, the spools beside it (packed data, PPMd's trial output, the
// encrypted form) and as many volumes after the first as the other slots
// hold. The slots are cleared when the run ends, whatever its outcome.
enum InterruptSlot { kPartialSlot, kSpoolSlot, kPpmSpoolSlot, kEncryptedSpoolSlot, kFirstVolumeSlot };
struct InterruptCleanup {
  InterruptCleanup(const std::string& partial, const std::string& spool) {
    os::removeOnInterrupt(kPartialSlot, partial.c_str());
    os::removeOnInterrupt(kSpoolSlot, spool.c_str());
    os::removeOnInterrupt(kPpmSpoolSlot, (spool + ".ppm").c_str());
    os::removeOnInterrupt(kEncryptedSpoolSlot, (spool + ".enc").c_str());
  }
  ~InterruptCleanup() { release(); }
  // The archive is complete: from now on an interrupt must leave its volumes.
  void release() {
    for (int slot = 0; slot < os::kInterruptPaths; slot++) os::removeOnInterrupt(slot, "");
  }
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
};

// Volumes after the first, as files named by the module's own rule for
// finding them.
class FileVolumes : public VolumeSinks {
 public:
  FileVolumes(const std::string& firstName, bool partStyle) : partNames(partStyle) { names.push_back(firstName); }
  ~FileVolumes() override { closeAll(); }

  Sink* openVolume(int) override {
    char name[kNameSize];
    copyText(name, names.back().c_str(), sizeof(name));
    // A scheme that has run out of names ends the set rather than writing
    // over an earlier volume.
    if (!nextVolumeName(name, !partNames)) {
      printError(std::string("too many volumes after ") + names.back());
      return nullptr;
    }
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) {
      printError(std::string("cannot create ") + name);
      return nullptr;
    }
    names.push_back(name);
    // The first volume is the archive's partial file, already prepared.
    if (names.size() <= size_t(os::kInterruptPaths - kFirstVolumeSlot) + 1)
      os::removeOnInterrupt(kFirstVolumeSlot + int(names.size()) - 2, name);
    files.push_back(f);
    sinks.push_back(std::make_unique<FileSink>(f));
    return sinks.back().get();
  }

  // Closes the files; false when one of them could not be written out.
  bool closeAll() {
    bool ok = true;
    for (std::FILE* f : files) ok = std::fclose(f) == 0 && ok;
    files.clear();
    return ok;
  }
  // The size of every volume after the first.
  uint64 bytesAfterFirst() const {
    uint64 total = 0;
    std::error_code ec;
    for (size_t i = 1; i < names.size(); i++) total += fs::file_size(names[i], ec);
    return total;
  }
  // Removes every volume after the first.
  void removeAll() {
    closeAll();
    std::error_code ec;
    for (size_t i = 1; i < names.size(); i++) fs::remove(names[i], ec);
  }

 private:
  bool partNames;
  std::vector<std::string> names;
  std::vector<std::FILE*> files;
  std::vector<std::unique_ptr<FileSink>> sinks;
};

}  // namespace

const char* moduleKind(const Bytes& file) {
  // Every build of the module carries its --version text, and the Windows
  // builds also their version resource (UTF-16) and window title; a file
  // with none of them is some other program (or no program), and an
  // installer made from it would not run.
  static const std::string kMarkers[] = {"Morvane SFX module ", "Morvane self-extracting",
                                         std::string("M\0o\0r\0v\0a\0n\0e\0 \0S\0F\0X\0", 22)};
  const char* kind = nullptr;
  if (file.size() >= 0x40 && file[0] == 'M' && file[1] == 'Z') {
    uint32 pe = load32le(&file[0x3C]);
    if (pe <= file.size() - 6 && std::memcmp(&file[pe], "PE\0\0", 4) == 0) {
      uint32 machine = load16le(&file[pe + 4]);
      if (machine == 0x14C) kind = "32-bit Windows module";
      else if (machine == 0x8664) kind = "64-bit Windows module";
    }
  } else if (file.size() >= 20 &&
             std::memcmp(file.data(),
                         "\x7f"
                         "ELF",
                         4) == 0 &&
             file[5] == 1) {
    uint32 machine = load16le(&file[18]);
    if (machine == 3) kind = "32-bit Linux module";
    else if (machine == 62) kind = "64-bit Linux module";
    else if (machine == 183) kind = "64-bit ARM Linux module";
  }
  if (kind == nullptr) return nullptr;
  for (const std::string& marker : kMarkers)
    if (std::search(file.begin(), file.end(), marker.begin(), marker.end()) != file.end()) return kind;
  return nullptr;
}

std::string firstVolumeName(const std::string& archivePath, bool partNames) {
  if (!partNames) return archivePath;
  size_t nameStart = archivePath.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = archivePath.rfind('.');
  if (dot == std::string::npos || dot < nameStart) dot = archivePath.size();
  std::string stem = archivePath.substr(nameStart, dot - nameStart);
  size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') digits--;
  if (digits < stem.size() && digits >= 4 && compareNoCase(stem.substr(digits - 4, 4).c_str(), "part") == 0)
    return archivePath;
  return archivePath.substr(0, dot) + ".part1" + archivePath.substr(dot);
}

std::u16string utf8ToUtf16(const std::string& text) {
  std::u16string out;
  const byte* p = reinterpret_cast<const byte*>(text.data());
  for (size_t i = 0; i < text.size();) {
    // A byte that does not start a well-formed sequence becomes the
    // replacement character, and reading goes on after it.
    Utf8Char c = readUtf8(p + i, text.size() - i);
    uint32 cp = c.valid ? c.value : 0xFFFD;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += c.valid ? size_t(c.length) : 1;
  }
  return out;
}

std::string narrowOemName(const std::u16string& wide) {
  std::string out;
  for (char16_t c : wide) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // One character at a time so that every UTF-16 unit keeps one narrow
    // byte: the encoded Unicode form copies runs by position.
    wchar unit[2] = {c, 0};
    char ansi[8] = {};
    char oem[8] = {};
    if (c < 0xD800 || c >= 0xE000) {
      if (wideToAnsi(unit, ansi, sizeof(ansi)) && ansi[0] != 0 && ansi[1] == 0 && ansi[0] != '?') {
        ansiToOem(ansi, oem);
        if (oem[0] != 0 && oem[0] != '?') {
          out += oem[0];
          continue;
        }
      }
    }
    out += '_';
  }
  return out;
}

int runPack(const PackOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  const std::string archivePath = firstVolumeName(options.archivePath, options.partNames);
  std::error_code ec;
  for (const std::string& argument : options.inputs) {
    if (fs::weakly_canonical(argument, ec) == fs::weakly_canonical(archivePath, ec) && !ec) {
      printError(argument + " is the archive being written: it cannot be an input too");
      return PackUsageError;
    }
  }
  std::vector<Input> collected;
  for (const std::string& argument : options.inputs)
    if (!collectArgument(argument, collected)) return PackIoError;
  // An archive never packs itself: named on the command line it is an error,
  // found in a packed folder (a run before this one left it there) it is
  // left out.
  std::vector<Input> inputs;
  for (Input& in : collected) {
    if (!in.isFolder && fs::equivalent(in.path, archivePath, ec)) {
      if (in.named) {
        printError(utf8Of(in.path) + " is the archive being written: it cannot be an input too");
        return PackUsageError;
      }
      printError("leaving out " + utf8Of(in.path) + ": it is the archive being written");
      continue;
    }
    inputs.push_back(std::move(in));
  }
  // Two inputs with one stored name would extract over each other.
  {
    std::vector<std::pair<std::string, std::string>> names;
    for (const Input& in : inputs) names.emplace_back(foldedName(in.storedName), utf8Of(in.path));
    std::sort(names.begin(), names.end());
    for (size_t i = 1; i < names.size(); i++) {
      if (names[i].first == names[i - 1].first) {
        printError(names[i - 1].second + " and " + names[i].second + " would have the same name in the archive");
        return PackUsageError;
      }
    }
  }

  Bytes module;
  if (!options.sfxModule.empty() && !readWholeFile(options.sfxModule, module)) {
    printError("cannot read module " + options.sfxModule);
    return PackIoError;
  }
  if (!options.sfxModule.empty()) {
    const char* kind = moduleKind(module);
    if (kind == nullptr) {
      printError(options.sfxModule + " is not an installer module (veksfx for Windows or Linux)");
      return PackUsageError;
    }
    if (options.showProgress) std::printf("%s: %s\n", options.sfxModule.c_str(), kind);
    if (options.branding.any()) {
      if (int code = brandModule(module, kind, options.branding); code != PackOk) return code;
    }
  }
  if (!options.translationFile.empty()) {
    Bytes text, block;
    if (!readWholeFile(options.translationFile, text)) {
      printError("cannot read the translation block " + options.translationFile);
      return PackIoError;
    }
    std::string error;
    if (!utf8ToBlock(text, block, error)) {
      printError("the translation block " + options.translationFile + " " + error);
      return PackIoError;
    }
    // The module loads at most 64 KiB of the block.
    static const char kMarkerLine[] = "***messages***\r\n";
    const size_t markerWord = 13;  // "***messages**", what the module looks for
    bool hasMarker = block.size() >= markerWord && std::memcmp(block.data(), kMarkerLine, markerWord) == 0;
    if (!hasMarker) block.insert(block.begin(), kMarkerLine, kMarkerLine + sizeof(kMarkerLine) - 1);
    if (block.size() > 65536) {
      printError("the translation block " + options.translationFile + " is larger than 64 KiB");
      return PackIoError;
    }
    module.insert(module.end(), block.begin(), block.end());
  }
  Bytes comment;
  if (!options.commentFile.empty() && !loadComment(options, comment)) return PackIoError;
  if (!options.commentFile.empty() && !options.sfxModule.empty()) {
    // An installer's comment is its script: mistakes the module would pass
    // over silently are reported now, and stop the run with --strict.
    Bytes raw;
    readWholeFile(options.commentFile, raw);
    std::string text;
    if (raw.size() >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) {
      for (size_t i = 2; i + 1 < raw.size(); i += 2) text += raw[i + 1] == 0 ? static_cast<char>(raw[i]) : '?';
    } else {
      text.assign(raw.begin(), raw.end());
    }
    std::vector<ScriptProblem> problems = checkScript(text);
    for (const ScriptProblem& p : problems)
      std::fprintf(stderr, "vekpack: %s:%d: %s: %s\n", options.commentFile.c_str(), p.line,
                   options.strictScript ? "error" : "warning", p.text.c_str());
    if (options.strictScript && !problems.empty()) return PackUsageError;
  }

  // The archive takes its name only once it is complete: a failed run
  // leaves neither a partial archive nor a damaged one, and a file that had
  // the name before stays as it was.
  const std::string partialPath = archivePath + ".partial";
  const std::string spoolPath = archivePath + ".spool";
  InterruptCleanup cleanup(partialPath, spoolPath);
  std::FILE* file = std::fopen(partialPath.c_str(), "wb");
  if (!file) {
    printError("cannot create " + archivePath);
    return PackIoError;
  }
  FileSink sink(file);
  ArchiveBuilder builder(&sink);
  FileVolumes volumes(archivePath, options.partNames);
  if (options.volumeSize != 0) builder.setVolumes(options.volumeSize, &volumes, options.partNames);
  builder.main.prefix = module;
  builder.solid = options.solid;
  // Packed data too large for memory waits beside the archive.
  builder.setSpoolPath(spoolPath);
  CompressHook compressor(options.level, options.unpackVersion);
  VerifyHook verifier(compressor, options.verify);
  verifier.damage = options.damagePacked;
  if (compressor.available()) builder.setPackHook(&verifier);
  // A packed entry that does not decode to its input: names it and stops.
  // When the stream holds exactly what was read for packing, the file
  // changed meanwhile: an input failure, not the encoder's.
  auto verified = [&](const std::string& what) {
    if (verifier.ok()) return true;
    if (verifier.sourceChanged()) {
      printError(what + " changed while it was packed; no archive was written");
      return false;
    }
    printError("internal error: " + what + " does not decode to its input at -m" +
               std::to_string(compressor.packLevel()) + " (first wrong byte at offset " +
               std::to_string(verifier.mismatchOffset()) + "); no archive was written");
    return false;
  };
  PasswordCrypt crypt(options.password);
  bool encryptEntries = options.encryptEntries || options.encryptHeaders;
  if (encryptEntries) builder.setCryptHook(&crypt);
  if (options.encryptHeaders) {
    builder.main.encryptVersion = static_cast<byte>(options.unpackVersion);
    builder.setHeaderEncryption(true);
  }
  builder.begin();
  if (!options.commentFile.empty()) {
    Entry cmt;
    cmt.name = "CMT";
    cmt.unpackVersion = static_cast<byte>(options.unpackVersion);
    cmt.data = comment;
    cmt.attributes = options.commentUtf16 ? kSubFlagUnicode : 0;
    // Only a module that knows the password from the headers can read an
    // encrypted comment.
    cmt.encrypt = options.encryptHeaders;
    cmt.compress = compressor.available();
    builder.addSubBlock(cmt);
  }
  bool intact = verified("the archive comment");

  uint64 total = 0;
  for (const Input& in : inputs) total += in.size;
  Progress progress(options.showProgress, total);
  uint64 done = 0;
  bool ok = intact;
  for (const Input& in : inputs) {
    if (!ok) break;  // the comment did not verify
    progress.show(done, in.storedName);
    Entry e = entryFor(in, options);
    e.unpackVersion = static_cast<byte>(options.unpackVersion);
    // Files are read in pieces, as often as packing needs, never whole.
    std::optional<FileSource> source;
    if (!in.isFolder) {
      source.emplace(utf8Of(in.path));
      if (!source->isOpen()) {
        printError("cannot read " + utf8Of(in.path));
        ok = false;
        break;
      }
      e.source = &*source;
      e.compress = compressor.available() && source->size() != 0;
      e.encrypt = encryptEntries;
    }
    builder.addFile(e);
    done += in.size;
    if (builder.inputFailed()) {
      // Read once already, a file that no longer reads as it did (shorter
      // now, or other bytes where it was stored as it is) changed meanwhile.
      std::error_code sizeError;
      uint64 now = source ? fs::file_size(in.path, sizeError) : 0;
      if (os::interruptRequested()) {
        printError("interrupted; no archive was written");
      } else if (source && (builder.inputChanged() || (!sizeError && now != source->size()))) {
        printError("'" + in.storedName + "' changed while it was packed; no archive was written");
      } else {
        printError("cannot read " + utf8Of(in.path));
      }
      ok = false;
      break;
    }
    if (!verified("'" + in.storedName + "'")) {
      intact = verifier.sourceChanged();
      ok = false;
      break;
    }
    if (builder.failed()) break;
  }
  if (ok) builder.addEnd();
  if (ok && !crypt.ok()) {
    printError("the system's random source failed");
    ok = false;
  }
  progress.end();
  bool closed = std::fclose(file) == 0;
  closed = volumes.closeAll() && closed;
  // A branded installer's checksum covers the whole file.
  if (ok && closed && options.branding.any()) closed = updateFileChecksum(partialPath);
  if (ok && !builder.failed() && closed) {
    cleanup.release();
    fs::rename(partialPath, archivePath, ec);
    if (ec && fs::exists(archivePath)) {
      // Where a rename does not replace an existing file.
      fs::remove(archivePath, ec);
      fs::rename(partialPath, archivePath, ec);
    }
    if (ec) {
      printError("cannot write " + archivePath);
      ok = false;
    }
  } else if (ok) {
    printError("cannot write " + archivePath);
    ok = false;
  }
  if (!ok) {
    fs::remove(partialPath, ec);
    volumes.removeAll();
    return intact ? PackIoError : PackInternalError;
  }
  if (!options.sfxModule.empty() && !makeExecutable(archivePath)) {
    printError("cannot make " + archivePath + " executable");
    return PackIoError;
  }
  if (options.showProgress) {
    // One line a script or a person can read: what went in, what came out.
    // The module and the translation block before the archive are not counted.
    uint64 archiveBytes = fs::file_size(archivePath, ec) + volumes.bytesAfterFirst() - module.size();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: %llu entries, %llu bytes in, %llu bytes archive (%.1f%%), %.2f s\n", archivePath.c_str(),
                static_cast<unsigned long long>(inputs.size()), static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(archiveBytes),
                total ? 100.0 * static_cast<double>(archiveBytes) / static_cast<double>(total) : 100.0, seconds);
  }
  return PackOk;
}

}  // namespace vekpack
