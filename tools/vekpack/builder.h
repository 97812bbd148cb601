// ArchiveBuilder: writes Vek archives block by block. It can produce every
// structure the module's reader understands (main header, file blocks with
// all their optional fields, service sub-blocks such as the "CMT" comment,
// old-style and unknown blocks, long blocks with data, the end-of-archive
// block, encrypted headers), correct by default and deliberately wrong on
// request: every stored field that the builder normally computes (CRCs,
// sizes, name size, header size) can be overridden, and bytes can be added
// to a header. Truncating an archive is left to the caller (cut the bytes).
//
// The vekpack tool and the tests of every subsystem build their archives with
// it. Typical use:
//
//   ArchiveBuilder b;                 // output collected in memory
//   b.main.flags |= MainSolid;        // main header settings, before the first add
//   b.addFolder("docs");
//   b.addFile("docs\\a.txt", bytesOf("hello"));
//   b.addComment("Silent=1\r\n");
//   b.addEnd();
//   std::vector<byte> archive = b.toBytes();
//
// The beginning (prefix such as a module, marker, main header) is written by
// the first add... call or by begin(). Nothing adds an end block by itself.
//
// Names are given as the archive stores them: the narrow name in the OEM code
// page (bytes), the wide name as UTF-16. Separators are written as given.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/block_headers.h"
#include "platform/defs.h"
#include "unpack/unpack_version.h"
#include "vekpack/data_source.h"

namespace vekpack {

Bytes bytesOf(const std::string& text);

// DOS date-time of the archive format (local time, 2-second resolution).
uint32 makeDosTime(int year, int month, int day, int hour, int minute, int second);

// Overrides for the stored base header and extra header bytes. Anything left
// unset is computed correctly.
struct HeaderFaults {
  std::optional<uint16> headerCrc;   // stored instead of the computed CRC
  bool badCrc = false;               // store the computed CRC with its bits inverted
  std::optional<uint16> headerSize;  // stored instead of the real size (bytes unchanged)
  Bytes extraBytes;                  // appended to the header; counted and CRC-covered
  // CRC computed only over the first N header bytes (from offset 2 up to N),
  // as a writer that sets the "CRC covers decoded bytes only" flag does.
  std::optional<uint16> crcCoversFirst;
};

// One of the four times of the extended-times record.
struct ExtTime {
  bool present = false;
  uint32 dosTime = 0;      // not written for the modification time
  bool oddSecond = false;  // mode bit 4: one second added
  uint32 remainder = 0;    // below the second, 100 ns units (< 2^24)
  // Number of remainder bytes (0..3); unset: the fewest that hold `remainder`.
  std::optional<int> remainderBytes;
};

struct ExtendedTimes {
  ExtTime mtime, ctime, atime, arctime;
  // Mode word to store instead of the one computed from the four times.
  std::optional<uint16> modeWord;
};

enum class NameForm {
  Auto,     // narrow only when wideName is empty, else Encoded
  Narrow,   // narrow name only, no Unicode flag
  Utf8,     // the whole field is wideName in UTF-8 (no zero byte), Unicode flag
  Encoded,  // narrow name, a zero byte, the compact UTF-16 encoding; Unicode flag
};

// A file block (type 0x74) or a service sub-block (type 0x7A).
struct Entry {
  std::string name;         // narrow name, OEM bytes
  std::u16string wideName;  // Unicode form; empty for none
  NameForm nameForm = NameForm::Auto;
  std::optional<Bytes> nameField;  // exact name field bytes (Unicode flag: set it in `flags`)

  Bytes data;  // unpacked bytes
  // When set, the unpacked bytes are read from here in pieces instead of
  // taken from `data` (not owned): how vekpack packs files of any size.
  DataSource* source = nullptr;
  std::optional<Bytes> packed;  // packed bytes written after the header (default: data, or the pack hook's output)
  // Run the data through the pack hook (see setPackHook); outside solid
  // groups data that does not shrink is stored instead. Sub-block data is
  // packed on its own, and the next file entry starts a new solid group.
  bool compress = false;

  uint16 flags = 0;  // extra flag bits; those implied by the fields are added
  byte hostOs = 2;
  uint32 dosTime = 0x50210000;  // 2020-01-01 00:00:00
  uint32 attributes = 0x20;     // subFlags for service sub-blocks
  byte unpackVersion = kUnpackVersion29;
  byte method = kMethodStored;

  // Stored field overrides (default: computed from data/packed).
  std::optional<uint32> fileCrc;
  std::optional<uint32> packSize;
  std::optional<uint32> unpackedSize;
  // Either one set writes the 64-bit size fields (flag 0x0100); the 32-bit
  // fields then hold the low halves unless overridden.
  std::optional<uint32> highPackSize;
  std::optional<uint32> highUnpackedSize;
  bool largeSizes = false;  // write the 64-bit size fields even when zero
  std::optional<uint16> nameSize;

  Bytes subData;  // service sub-blocks: bytes between name and salt
  std::optional<std::array<byte, 8>> salt;
  std::optional<ExtendedTimes> times;  // file blocks: the extended-times record
  // Encrypt the packed data with the crypt hook (flag 0x0004); a salt is
  // drawn from the hook when none is given.
  bool encrypt = false;
  HeaderFaults faults;
};

struct MainOptions {
  Bytes prefix;                 // bytes before the marker (a module)
  std::optional<Bytes> marker;  // written instead of the 7-byte marker
  uint16 flags = 0;
  uint16 avPositionHigh = 0;
  uint32 avPosition = 0;
  std::optional<byte> encryptVersion;  // written with flag 0x0200
  Bytes oldComment;                    // header bytes after the 13 (flag 0x0002 archives)
  HeaderFaults faults;
};

struct EndOptions {
  uint16 flags = 0;
  std::optional<uint32> archiveDataCrc;  // written with flag 0x0002
  std::optional<uint16> volumeNumber;    // written with flag 0x0008
  HeaderFaults faults;
};

// Compressed data for entries with `compress` (the LZ encoder plugs in here).
class PackHook {
 public:
  virtual ~PackHook() = default;
  // Packs one entry's bytes, read from `data` in pieces, into `out` (empty
  // on entry). continueSolid: the entry continues the encoder state of the
  // previous entry (solid archive). The result's method and unpack version
  // go into the header. False when `data` could not be read.
  virtual bool pack(DataSource& data, bool continueSolid, Spool& out) = 0;
  // The same for bytes in memory.
  Bytes pack(const Bytes& data, bool continueSolid);
  virtual byte method() const = 0;
  virtual byte unpackVersion() const = 0;
};

// Encryption of entry data and of headers (the crypt work plugs in here).
class CryptHook {
 public:
  virtual ~CryptHook() = default;
  virtual void newSalt(byte salt[8]) = 0;
  // Encrypts `bytes` in place in CBC mode after padding to a multiple of 16,
  // with the key derived from the password and `salt` (null: no salt);
  // keepInput selects the derivation variant (unpack version 36 and above).
  virtual void encrypt(Bytes& bytes, const byte* salt, bool keepInput) = 0;
  // The same for bytes read in pieces, encrypted into `out`. False when
  // `in` could not be read. This default holds the bytes whole; a hook whose
  // cipher can go on from piece to piece does better.
  virtual bool encrypt(DataSource& in, Spool& out, const byte* salt, bool keepInput);
};

// Where the archive goes: memory by default, or a file.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool write(const byte* data, size_t size) = 0;
  virtual uint64 tell() const = 0;
};

// Where the volumes after the first go (multi-volume output).
class VolumeSinks {
 public:
  virtual ~VolumeSinks() = default;
  // The sink of volume `number` (1 for the second volume); null when it
  // cannot be created, which fails the build.
  virtual Sink* openVolume(int number) = 0;
};

// Volumes collected in memory.
class MemoryVolumes : public VolumeSinks {
 public:
  MemoryVolumes();
  ~MemoryVolumes() override;
  Sink* openVolume(int number) override;
  // The bytes of volume `number` (1 for the second volume).
  const Bytes& volume(int number) const;
  int count() const { return static_cast<int>(sinks.size()); }

 private:
  class MemorySink;
  std::vector<std::unique_ptr<MemorySink>> sinks;
};

class ArchiveBuilder {
 public:
  // Output collected in memory (toBytes).
  ArchiveBuilder();
  // Output written to `sink` as blocks are added (not owned).
  explicit ArchiveBuilder(Sink* sink);
  ArchiveBuilder(const ArchiveBuilder&) = delete;
  ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

  // Settings for the beginning; change them before the first add.
  MainOptions main;
  // Main flag 0x0008, and compressed entries after the first get flag 0x0010.
  bool solid = false;

  void setPackHook(PackHook* hook) { packHook = hook; }
  // Where packed data too large for memory waits until it is written (a
  // temporary file, removed after each entry; see data_source.h). Empty,
  // the default: in memory.
  void setSpoolPath(const std::string& path) { spoolPath = path; }
  void setCryptHook(CryptHook* hook) { cryptHook = hook; }
  // Multi-volume output: after the first volume's prefix, each volume holds
  // at most `size` bytes of archive; a file entry that does not fit is split
  // (its packed data cut at a multiple of 16 bytes, every part repeating the
  // header, flags 0x0001/0x0002, the parts' own CRCs). Each volume but the
  // last ends with an end block saying another follows; the caller's addEnd
  // ends the last. nameNumbering sets main flag 0x0010. Call before begin.
  void setVolumes(uint64 size, VolumeSinks* next, bool nameNumbering = false);

  // With main flag 0x0080 every block after the main header is written as a
  // salt and the header encrypted (needs the crypt hook).
  void setHeaderEncryption(bool on) { encryptHeaders = on; }

  // Writes the prefix, the marker and the main header (once).
  ArchiveBuilder& begin();

  // A file with its data stored (or packed by the hook when entry.compress).
  ArchiveBuilder& addFile(const std::string& name, const Bytes& data, uint32 dosTime = 0x50210000,
                          uint32 attributes = 0x20);
  ArchiveBuilder& addFile(const Entry& entry);
  // A folder entry: flag bits 0x00E0, attribute 0x10, no data.
  ArchiveBuilder& addFolder(const std::string& name, uint32 dosTime = 0x50210000, uint32 attributes = 0x10);
  // A service sub-block (name such as "CMT", "ACL", "STM", "AV", "RR").
  ArchiveBuilder& addSubBlock(const Entry& entry);
  // The archive comment as a stored "CMT" sub-block; unicode: the text is
  // given as UTF-16LE bytes and subFlags bit 0x01 is set.
  ArchiveBuilder& addComment(const Bytes& text, bool unicode = false);
  ArchiveBuilder& addComment(const std::string& text) { return addComment(bytesOf(text), false); }
  ArchiveBuilder& addEnd(const EndOptions& options = {});
  // Any block: `body` follows the 7-byte base header. With flag 0x8000 the
  // caller puts the 32-bit data size at the start of body; `data` follows
  // the header.
  ArchiveBuilder& addBlock(int type, uint16 flags, const Bytes& body, const Bytes& data = {},
                           const HeaderFaults& faults = {});
  // Bytes written as they are (e.g. garbage between blocks).
  ArchiveBuilder& addRaw(const Bytes& bytes);

  // The memory output (empty when writing to a sink).
  const Bytes& toBytes() const { return memory; }
  bool failed() const { return writeFailed; }
  // True once an entry's source could not be read; that entry was not
  // written.
  bool inputFailed() const { return readFailed; }
  // True when that source was a file stored as it is whose bytes, read
  // again to be written, were no longer those its header describes.
  bool inputChanged() const { return sourceChanged; }
  // File position of the next byte (prefix included).
  uint64 position() const;

 private:
  struct Payload;
  void emitHeader(int type, uint16 flags, Bytes body, const HeaderFaults& faults, const Bytes& data);
  // Writes `count` bytes of `data` from `offset`. Data that cannot be read
  // is an input failure when it is the entry's own source (a stored file
  // that shrank since it was packed), a write failure when it is a spool.
  void emitData(DataSource& data, uint64 offset, uint64 count);
  void sourceUnreadable(const DataSource& data);
  void writeMainHeader();
  // Bytes a header with a body of `bodySize` takes in the archive.
  uint64 headerBytes(size_t bodySize) const;
  // Ends the current volume and starts the next one.
  void startNextVolume();
  void emitSplit(uint16 flags, Bytes& body, const HeaderFaults& faults, DataSource& packed);
  // A file entry's header and data, split over volumes when there are.
  void writeFileData(uint16 flags, Bytes& body, const HeaderFaults& faults, DataSource& packed);
  void emit(const byte* data, size_t size);
  // The entry's header body; its data to write goes to `payload`. False when
  // the entry's source could not be read (nothing is written then).
  bool buildEntry(const Entry& e, int type, uint16& flags, Payload& payload, Bytes& body);

  Sink* sink = nullptr;
  Bytes memory;
  bool begun = false;
  bool writeFailed = false;
  bool readFailed = false;
  bool sourceChanged = false;
  const DataSource* copiedInput = nullptr;  // the entry's source while it is stored as it is
  std::string spoolPath;
  bool encryptHeaders = false;
  bool firstPacked = true;
  PackHook* packHook = nullptr;
  CryptHook* cryptHook = nullptr;
  uint64 volumeSize = 0;  // 0: one archive file
  VolumeSinks* volumeSinks = nullptr;
  bool volumeNameNumbering = false;
  int volumeNumber = 0;
  uint64 volumeStart = 0;  // position where the current volume's archive starts
  bool volumeHasEntries = false;
};

// The compact UTF-16 name encoding stored after a narrow name and its zero
// byte (Unicode flag). Runs that match the narrow name are copied from it.
Bytes encodeWideName(const std::string& narrow, const std::u16string& wide);
// UTF-16 to UTF-8 (unpaired surrogates written as three-byte forms).
std::string toUtf8(const std::u16string& wide);
// Low 16 bits of the complemented CRC-32 of the bytes.
uint16 crc16Of(const byte* data, size_t size);

// A Sink writing to a stdio file.
class FileSink : public Sink {
 public:
  explicit FileSink(std::FILE* f) : file(f) {}
  bool write(const byte* data, size_t size) override;
  uint64 tell() const override { return written; }

 private:
  std::FILE* file;
  uint64 written = 0;
};

}  // namespace vekpack
