// Packer: the vekpack tool's work. It walks the files and folders named on
// the command line (folders recursively, in name order; "dir/", "." and ".."
// stand for a folder's contents), turns each into an
// archive entry with its name (narrow and, when needed, Unicode form), time
// and attributes, and writes the archive with ArchiveBuilder, optionally
// behind a self-extracting module and with a comment.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "unpack/unpack_version.h"
#include "vekpack/builder.h"
#include "vekpack/pe_resources.h"

namespace vekpack {

enum class TimeMode {
  Dos,      // the DOS date-time only (2-second resolution)
  Precise,  // plus the extended record with the sub-second modification time
};

enum class NameMode {
  Auto,     // the encoded Unicode form when a name has non-ASCII characters
  Narrow,   // narrow names only
  Encoded,  // always the encoded Unicode form next to the narrow name
  Utf8,     // always UTF-8 names
};

struct PackOptions {
  std::string archivePath;
  std::vector<std::string> inputs;
  // -1: the default (compressed when an encoder is available); 0 stores;
  // 1 to 5 are compression levels from fast to best.
  int level = -1;
  bool solid = false;
  TimeMode times = TimeMode::Precise;
  NameMode names = NameMode::Auto;
  std::string commentFile;
  bool commentUtf16 = false;
  // With sfxModule the comment is the installer's script; it is checked and
  // its problems are warnings, or errors (no archive) when strictScript.
  bool strictScript = false;
  std::string sfxModule;
  // With sfxModule: a translation block put between the module and the
  // archive. The file holds the block's lines; the marker line that opens a
  // block is added when the file does not start with it.
  std::string translationFile;
  // With a Windows sfxModule: icon, version strings and execution level
  // written into the module's resources (see pe_resources.h).
  Branding branding;
  // The progress line (only on a terminal) and the summary line at the end.
  bool showProgress = true;
  // Reproducible builds: when not negative, stored times later than this
  // (seconds since 1970 UTC) are stored as this time.
  int64 latestTime = -1;
  // Encryption: entries (and the comment with encrypted headers), and
  // optionally every header after the main one. The password is not empty.
  bool encryptEntries = false;
  bool encryptHeaders = false;
  std::string password;
  // Unpack version written in the entries (29 or 36); encrypted data and
  // headers use the key derivation of that version.
  int unpackVersion = kUnpackVersion29;
  // Multi-volume output when not 0: archive bytes per volume (the first
  // volume's module not counted). partNames: NAME.part1.EXT, NAME.part2.vek,
  // ... instead of NAME.EXT, NAME.v00, NAME.v01, ...
  uint64 volumeSize = 0;
  bool partNames = false;
  // Every packed entry is decoded with the module's decoder and compared
  // with its input before the archive is finished (see verify_hook.h).
  bool verify = true;
  // Test seam: called with each packed entry before it is checked, to show
  // what happens when the encoder writes a broken stream.
  std::function<void(Bytes&)> damagePacked;
};

// The name of the first volume: with part names, ".part1" goes before the
// extension unless the name already holds a number there.
std::string firstVolumeName(const std::string& archivePath, bool partNames);

// Exit codes of the tool.
enum PackResult : int {
  PackOk = 0,
  PackIoError = 1,
  PackUsageError = 2,
  // A packed entry did not decode to its input: an encoder fault. Like a
  // usage error, it leaves no archive behind.
  PackInternalError = 2,
};

// What kind of installer module `file` holds ("64-bit Windows module", ...),
// or null when it is not one of ours.
const char* moduleKind(const Bytes& file);

// Runs a pack job; problems are printed to standard error.
int runPack(const PackOptions& options);

// The command line of the tool (argv[0] is the program name).
int vekpackMain(int argc, char** argv);

// Name conversions used for entries: UTF-8 (as file systems give names here)
// to UTF-16, and UTF-16 to the narrow OEM form, one byte per UTF-16 unit,
// with '_' for characters the code page lacks.
std::u16string utf8ToUtf16(const std::string& text);
std::string narrowOemName(const std::u16string& wide);

}  // namespace vekpack
