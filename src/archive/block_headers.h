// The block records of a Vek archive as the reader decodes them: the 7-byte
// base header shared by every block, and the main, file (also used for
// service sub-blocks) and end-of-archive records, with the block types and
// flag bits the reader acts on. All multi-byte fields in the archive are
// little-endian; these records hold the decoded values.
#pragma once

#include "platform/defs.h"
#include "platform/entry_time.h"
#include "platform/memory.h"

// The 7 bytes every archive starts with (the file may carry a module before
// them): "Vek!" 0x1A 0x07 0x00.
constexpr int kMarkerSize = 7;
extern byte kArchiveMarker[kMarkerSize];  // filled at start-up

// Block types.
enum BlockType : int {
  MainBlock = 0x73,
  FileBlock = 0x74,
  OldCommentBlock = 0x75,
  OldAuthBlock = 0x76,
  OldAuthBlock2 = 0x79,
  SubBlock = 0x7A,
  EndBlock = 0x7B,
};

// Method byte of an entry: stored, or compressed at level 1 (fastest, 0x31)
// to 5 (best, 0x35); every level decodes with the same decoder.
constexpr byte kMethodStored = 0x30;
constexpr byte kMethodBest = 0x35;

// Sizes of the fixed parts of headers.
constexpr int kBaseHeaderSize = 7;
constexpr int kMainHeaderSize = 13;
constexpr int kFileHeaderSize = 32;  // up to and including `attributes`
constexpr int kSaltSize = 8;

// Flag bit shared by every block type: a 32-bit data size follows the base
// header and that many data bytes follow the header.
constexpr uint16 kLongBlock = 0x8000;

// Main header flags.
enum MainFlags : uint16 {
  MainVolume = 0x0001,
  MainOldComment = 0x0002,
  MainSolid = 0x0008,
  MainNameNumbering = 0x0010,
  MainHeadersEncrypted = 0x0080,
  MainEncryptVersion = 0x0200,
};

// File and service sub-block flags.
enum FileFlags : uint16 {
  FileContinuedBefore = 0x0001,
  FileContinuesAfter = 0x0002,
  FileEncrypted = 0x0004,
  FileCrcProcessedOnly = 0x0008,
  FileSolid = 0x0010,
  FileDirectoryMask = 0x00E0,
  FileLargeSizes = 0x0100,
  FileUnicodeName = 0x0200,
  FileSalt = 0x0400,
  FileOldVersion = 0x0800,
  FileExtendedTimes = 0x1000,
};

// End-of-archive flags.
enum EndFlags : uint16 {
  EndNextVolume = 0x0001,
  EndDataCrc = 0x0002,
  EndCrcException = 0x0004,
  EndVolumeNumber = 0x0008,
};

// Bit 0x01 of a "CMT" sub-block's subFlags: the comment is UTF-16LE.
constexpr uint32 kSubFlagUnicode = 0x01;

// Unpacked size of an entry whose size was not recorded (0xFFFFFFFF without
// the 64-bit size fields).
constexpr uint64 kUnknownUnpackedSize = 0x7FFFFFFF00000000ull;

// The base header of every block.
struct BlockHeader {
  uint16 headerCrc = 0;
  int type = 0;
  uint16 flags = 0;
  uint16 headerSize = 0;

  void setBase(const BlockHeader& b) {
    headerCrc = b.headerCrc;
    type = b.type;
    flags = b.flags;
    headerSize = b.headerSize;
  }
};

struct MainHeader : BlockHeader {
  MainHeader() {
    type = MainBlock;
    headerSize = kMainHeaderSize;
  }
  uint16 avPositionHigh = 0;
  uint32 avPosition = 0;
  // Read only with MainEncryptVersion; otherwise keeps its earlier value.
  byte encryptVersion = 0;
};

// A file block or a service sub-block (same layout).
struct FileHeader : BlockHeader {
  FileHeader() {
    name[0] = 0;
    wideName[0] = 0;
  }
  FileHeader(const FileHeader&) = delete;
  FileHeader& operator=(const FileHeader&) = delete;

  uint32 packSize = 0;
  uint32 unpackedSize = 0;
  byte hostOs = 0;
  uint32 fileCrc = 0;
  uint32 fileTime = 0;
  byte unpackVersion = 0;
  byte method = 0;
  uint16 nameSize = 0;
  // For service sub-blocks these bits are the sub-block flags (subFlags()).
  uint32 attributes = 0;
  uint32 highPackSize = 0;
  uint32 highUnpackedSize = 0;
  // Narrow name in the OEM code page, always zero-terminated.
  char name[kNameSize];
  // UTF-16 name; empty when the block has none.
  wchar wideName[kNameSize];
  // Service sub-blocks only: the bytes between the name and the salt.
  Array<byte> subData;
  byte salt[kSaltSize] = {};
  EntryTime mtime, ctime, atime, arctime;
  uint64 fullPackSize = 0;
  uint64 fullUnpackedSize = 0;

  uint32 subFlags() const { return attributes; }
};

struct EndArchiveHeader : BlockHeader {
  uint32 archiveDataCrc = 0;
  uint16 volumeNumber = 0;
};

// Folder entry: all three bits of FileDirectoryMask set.
inline bool isDirectory(const FileHeader& h) { return (h.flags & FileDirectoryMask) == FileDirectoryMask; }
// A volume label: Windows-style attributes with bit 0x08.
inline bool isVolumeLabel(const FileHeader& h) { return h.hostOs <= 2 && (h.attributes & 0x08) != 0; }
// Hosts 3 and above do not carry Windows attributes: folder 0x10, file 0x20.
inline void normalizeAttributes(FileHeader& h) {
  if (h.hostOs >= 3) h.attributes = isDirectory(h) ? 0x10 : 0x20;
}
