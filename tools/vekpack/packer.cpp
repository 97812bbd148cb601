// Packer: inputs to entries, entries to an archive file.
#include "vekpack/packer.h"
#include "vekpack/translation_file.h"

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "os/os_shell.h"
#include "platform/charset.h"
#include "archive/volume.h"
#include "platform/find_file.h"
#include "vekpack/compress_hook.h"
#include "vekpack/crypt_hook.h"
#include "vekpack/verify_hook.h"

namespace fs = std::filesystem;

namespace vekpack {

namespace {

struct Input {
  fs::path path;
  std::string storedName;  // UTF-8, '\' separators
  bool isFolder = false;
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

FileInfo fileInfoOf(const fs::path& path, bool isFolder) {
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
  const EntryTime& t = fd.mtime;
  if (t.year < 1980 || t.year > 2107) return info;
  info.dosTime = makeDosTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
  info.oddSecond = (t.second & 1) != 0;
  info.remainder = static_cast<uint32>(t.remainder);
  return info;
}

// Collects `path` (stored as `name`) and, for a folder, everything below it
// in name order.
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
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) {
      printError("cannot read folder " + utf8Of(path));
      return false;
    }
    std::sort(children.begin(), children.end());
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

// The stored root name of a command-line argument: its last component.
std::string rootNameOf(const std::string& argument) {
  fs::path p(argument);
  while (!p.empty() && !p.has_filename() && p.has_parent_path() && p != p.parent_path()) p = p.parent_path();
  std::string name = utf8Of(p.filename());
  if (name.empty() || name == "." || name == "..") name = utf8Of(fs::absolute(p).lexically_normal().filename());
  if (name.empty() || name == "." || name == "..") name = "root";
  return name;
}

class Progress {
 public:
  Progress(bool enabled, uint64 total) : enabled(enabled && os::isTerminalOutput()), total(total) {}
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
  FileInfo info = fileInfoOf(in.path, in.isFolder);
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

// Volumes after the first, as files named by the module's own rule for
// finding them.
class FileVolumes : public VolumeSinks {
 public:
  FileVolumes(const std::string& firstName, bool partNames) : partNames(partNames) { names.push_back(firstName); }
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
  size_t i = 0;
  auto cont = [&](size_t k) { return k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
  while (i < text.size()) {
    uint32 b = static_cast<unsigned char>(text[i]);
    uint32 cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
      cp = (b & 0x1F) << 6 | (text[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
      cp = (b & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
      len = 3;
    } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = (b & 0x07) << 18 | (text[i + 1] & 0x3F) << 12 | (text[i + 2] & 0x3F) << 6 | (text[i + 3] & 0x3F);
      len = 4;
    } else {
      cp = 0xFFFD;  // not UTF-8: the replacement character
      len = 1;
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp);
    }
    i += len;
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
  std::vector<Input> inputs;
  for (const std::string& argument : options.inputs)
    if (!collect(fs::path(argument), rootNameOf(argument), inputs)) return PackIoError;

  Bytes module;
  if (!options.sfxModule.empty() && !readWholeFile(options.sfxModule, module)) {
    printError("cannot read module " + options.sfxModule);
    return PackIoError;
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

  const std::string archivePath = firstVolumeName(options.archivePath, options.partNames);
  // The archive takes its name only once it is complete: a failed run
  // leaves neither a partial archive nor a damaged one, and a file that had
  // the name before stays as it was.
  const std::string partialPath = archivePath + ".partial";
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
  CompressHook compressor(options.level, options.unpackVersion);
  VerifyHook verifier(compressor, options.verify);
  verifier.damage = options.damagePacked;
  if (compressor.available()) builder.setPackHook(&verifier);
  // A packed entry that does not decode to its input: names it and stops.
  auto verified = [&](const std::string& what) {
    if (verifier.ok()) return true;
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
    if (!in.isFolder) {
      if (!readWholeFile(in.path, e.data)) {
        printError("cannot read " + utf8Of(in.path));
        ok = false;
        break;
      }
      e.compress = compressor.available() && !e.data.empty();
      e.encrypt = encryptEntries;
    }
    builder.addFile(e);
    done += in.size;
    if (!verified("'" + in.storedName + "'")) {
      intact = ok = false;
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
  std::error_code ec;
  if (ok && !builder.failed() && closed) {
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
  return PackOk;
}

}  // namespace vekpack
