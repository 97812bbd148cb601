// Archive: finding the marker, the main header and the block header reader.
#include "archive/archive.h"

#include <cstring>

#include "archive/entry_names.h"
#include "archive/header_buffer.h"
#include "crypt/decryptor.h"
#include "platform/charset.h"
#include "platform/entry_time.h"
#include "platform/error_handler.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "unpack/unpack_version.h"

namespace {

// The marker search covers this much of the file after its first bytes,
// read in pieces of kSearchPieceSize: it stops where the marker is (right
// after the module, a few hundred KiB in), and a small buffer used again
// costs the first run of a short install fewer fresh pages than one of
// half a megabyte, twice (the shell opens the module twice).
constexpr size_t kSearchReadSize = 0x80000 - 16;
constexpr size_t kSearchPieceSize = 0x10000;

// Name bytes kept from a name field.
constexpr size_t kMaxNameField = 4095;

// Headers read in one searchBlock between two polls of the UI.
constexpr int kPollInterval = 128;

// The archive is read through a buffer of this size: a block header and the
// data of a small entry are then usually served without a system call (a
// stored file of a few KiB costs two header reads and a data read
// otherwise).
constexpr int kReadBufferSize = 0x10000;

// Positions beyond this cannot be seeked to; a block claiming one is corrupt.
constexpr uint64 kMaxPosition = 0x7FFFFFFFFFFFFFFFull;

void addOneSecond(EntryTime& t) { t.second += 1; }

// The extended-times record: a mode word, then per present time (in the
// order modification, creation, access, archiving) a DOS time (not for the
// modification time) and up to three remainder bytes.
void readExtendedTimes(HeaderBuffer& buf, FileHeader& h) {
  uint32 mode = buf.getWord();
  EntryTime* times[4] = {&h.mtime, &h.ctime, &h.atime, &h.arctime};
  for (int i = 0; i < 4; i++) {
    uint32 m = (mode >> (12 - 4 * i)) & 0xF;
    if (!(m & 8)) continue;
    EntryTime& t = *times[i];
    if (i != 0) t.fromDosTime(buf.getDword());
    if (m & 4) addOneSecond(t);
    uint32 count = m & 3;
    uint32 remainder = 0;
    for (uint32 j = 0; j < count; j++) remainder |= static_cast<uint32>(buf.getByte()) << (8 * (j + 3 - count));
    t.remainder = static_cast<int32_t>(remainder);
  }
}

}  // namespace

Archive::Archive() : Archive(nullptr) {}

Archive::Archive(char* passwordBuffer)
    : marker{},
      currentType(0),
      currentBlockPos(0),
      nextBlockPos(0),
      sfxSize(0),
      isVolume(false),
      isSolid(false),
      hasComment(false),
      headersEncrypted(false),
      brokenHeader(false),
      headerCrc(0),
      headerSalt{},
      passwordSource(passwordBuffer != nullptr ? passwordBuffer : ownPassword),
      ownPassword{} {
  useReadBuffer(kReadBufferSize);
}

Archive::~Archive() { close(); }

Decryptor& Archive::decryptor() {
  if (!headerDecryptor) headerDecryptor.create();
  return *headerDecryptor;
}

bool Archive::isArchive(bool allowBroken) {
  headersEncrypted = false;
  if (read(marker, kMarkerSize) != kMarkerSize) return false;
  sfxSize = 0;
  if (std::memcmp(marker, kArchiveMarker, kMarkerSize) != 0) {
    // The archive follows a module: look for the marker in the first 512 KiB.
    Array<byte> buffer(kSearchPieceSize);
    int64 start = tell();
    // windowRead: bytes of the searched range read so far, of which the
    // last `have` are in the buffer. A piece keeps the end of the one
    // before that could start a marker.
    size_t windowRead = 0, have = 0;
    int64 found = -1;
    for (;;) {
      size_t wanted = kSearchPieceSize - have;
      if (wanted > kSearchReadSize - windowRead) wanted = kSearchReadSize - windowRead;
      size_t got = 0;
      while (got < wanted) {
        int n = read(buffer.data() + have + got, static_cast<int>(wanted - got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      windowRead += got;
      have += got;
      // memchr finds the candidates for the marker's first byte many bytes
      // at a time: the module before the archive is most of what is searched.
      for (size_t i = 0; i + kMarkerSize <= have; i++) {
        const void* hit = std::memchr(buffer.data() + i, kArchiveMarker[0], have - kMarkerSize + 1 - i);
        if (hit == nullptr) break;
        i = size_t(static_cast<const byte*>(hit) - buffer.data());
        if (std::memcmp(buffer.data() + i, kArchiveMarker, kMarkerSize) == 0) {
          found = static_cast<int64>(windowRead - have + i);
          break;
        }
      }
      if (found >= 0 || got < wanted || windowRead == kSearchReadSize) break;
      size_t keep = have < kMarkerSize - 1 ? have : kMarkerSize - 1;
      std::memmove(buffer.data(), buffer.data() + have - keep, keep);
      have = keep;
    }
    if (found < 0) return false;
    sfxSize = static_cast<uint32>(start + found);
    seek(sfxSize, fromStart);
    if (read(marker, kMarkerSize) != kMarkerSize) return false;
  }

  // The main header. A block of another type where it belongs, or one that
  // cannot be read at all, means there is no usable archive here.
  size_t count = readHeader();
  if (count == 0) return false;
  seekToNext();
  // A main header with a wrong CRC may still be used when the caller allows
  // it; a block of another type never.
  bool isMain = currentType == MainBlock;
  if (!isMain || headerCrc != mainHeader.headerCrc) {
    logArchiveError(kTextArchiveHeaderCorrupt, nullptr);
    ui().alarm();
    if (!isMain || !allowBroken) return false;
  }

  isVolume = (mainHeader.flags & MainVolume) != 0;
  isSolid = (mainHeader.flags & MainSolid) != 0;
  hasComment = (mainHeader.flags & MainOldComment) != 0;
  headersEncrypted = (mainHeader.flags & MainHeadersEncrypted) != 0;

  if (mainHeader.encryptVersion > kUnpackVersion36) {
    errorHandler().setErrorCode(Warning);
    return false;
  }

  // Is there a comment sub-block before the first file block? With encrypted
  // headers this is where the header password is asked.
  {
    FilePositionGuard guard(*this);
    uint64 savedCurrent = currentBlockPos;
    uint64 savedNext = nextBlockPos;
    while (readHeader() != 0 && currentType == SubBlock) {
      if (std::strcmp(subHeader.name, "CMT") == 0) hasComment = true;
      seekToNext();
    }
    currentBlockPos = savedCurrent;
    nextBlockPos = savedNext;
  }
  // A wrong header password closes the archive during the scan.
  return isOpen();
}

bool Archive::openArchive(const char* narrow, const wchar* wide) {
  if (!openOrReport(narrow, wide)) return false;
  if (!isArchive(false)) {
    logArchiveError(kTextUnknownFormat, nullptr);
    close();
    return false;
  }
  return true;
}

void Archive::checkArchive(bool allowBroken) {
  if (!isArchive(allowBroken)) {
    logArchiveError(kTextUnknownFormat, nullptr);
    errorHandler().exitWith(Fatal);
  }
}

void Archive::logArchiveError(int textId, const char* detail) {
  ui().logError(getName(), ui().loadText(textId), detail);
}

void Archive::reportBrokenHeader(const char* entryName, int code) {
  logArchiveError(kTextHeaderCorrupt, entryName);
  brokenHeader = true;
  errorHandler().setErrorCode(code);
}

// What readHeader knows of the block it is reading.
struct Archive::HeaderRead {
  bool decrypt = false;  // the header is encrypted (after the main header)
  int type = 0;
  uint16 flags = 0;
};

size_t Archive::readHeader() {
  currentBlockPos = static_cast<uint64>(tell());
  HeaderBuffer buf(*this);
  HeaderRead block;
  block.decrypt = headersEncrypted && currentBlockPos >= static_cast<uint64>(sfxSize) + 20;
  if (block.decrypt && !startHeaderDecryption(buf)) return 0;

  buf.fill(kBaseHeaderSize);
  if (buf.dataSize == 0) {
    // No further block; one that should be there means the file was cut.
    uint64 length = static_cast<uint64>(this->length());
    if (currentBlockPos > length || nextBlockPos > length) reportTruncated();
    return 0;
  }
  if (buf.dataSize < kBaseHeaderSize) return failHeader(block, true);
  if (!readBaseHeader(buf, block)) return 0;
  if (!readHeaderBody(buf, block)) return 0;

  headerCrc = buf.headerCrcOf(false);
  currentType = block.type;
  if (block.decrypt) {
    nextBlockPos += kSaltSize + (buf.arraySize() - buf.dataSize);
    if (blockHeader.headerCrc != headerCrc && !isForgivenEndBlock(block)) return failHeader(block, false);
  }
  if (nextBlockPos <= currentBlockPos || nextBlockPos > kMaxPosition) {
    reportBrokenHeader("???", Corrupt);
    return 0;
  }
  return buf.dataSize;
}

bool Archive::startHeaderDecryption(HeaderBuffer& buf) {
  if (read(headerSalt, kSaltSize) != kSaltSize) return false;
  char* pw = password();
  if (pw[0] == 0 && !ui().askPassword(PasswordForHeaders, getName(), pw, kPasswordSize)) {
    close();
    errorHandler().exitWith(UserBreak);
  }
  pw[kPasswordSize - 1] = 0;
  decryptor().setKey(pw, headerSalt, mainHeader.encryptVersion >= kUnpackVersion36, false);
  buf.setDecryptor(&decryptor());
  return true;
}

void Archive::reportTruncated() {
  logArchiveError(kTextUnexpectedEnd, nullptr);
  errorHandler().setErrorCode(Warning);
}

size_t Archive::failHeader(const HeaderRead& block, bool cut) {
  if (block.decrypt) {
    // With encrypted headers a wrong password gives random sizes, so a header
    // that cannot be decoded is reported like a failed CRC.
    logArchiveError(kTextCrcFailedEncrypted, getName());
    close();
    brokenHeader = true;
    errorHandler().setErrorCode(Corrupt);
  } else if (cut) {
    // A header cut by the end of the file: the archive is truncated.
    reportTruncated();
  } else {
    reportBrokenHeader("???", Corrupt);
  }
  return 0;
}

bool Archive::readBaseHeader(HeaderBuffer& buf, HeaderRead& block) {
  blockHeader.headerCrc = buf.getWord();
  blockHeader.type = buf.getByte();
  blockHeader.flags = buf.getWord();
  blockHeader.headerSize = buf.getWord();
  block.type = blockHeader.type;
  block.flags = blockHeader.flags;
  if (blockHeader.headerSize < kBaseHeaderSize) {
    reportBrokenHeader("???", Corrupt);
    return false;
  }
  // Old comment blocks and main headers with an old comment are read only
  // up to the main header's size.
  size_t wanted;
  if (block.type == OldCommentBlock || (block.type == MainBlock && (block.flags & MainOldComment)))
    wanted = kMainHeaderSize;
  else wanted = blockHeader.headerSize;
  buf.fill(wanted - kBaseHeaderSize);
  if (buf.dataSize < wanted) {
    failHeader(block, true);
    return false;
  }
  nextBlockPos = currentBlockPos + blockHeader.headerSize;
  return true;
}

bool Archive::readHeaderBody(HeaderBuffer& buf, const HeaderRead& block) {
  switch (block.type) {
    case MainBlock:
      mainHeader.setBase(blockHeader);
      mainHeader.avPositionHigh = buf.getWord();
      mainHeader.avPosition = buf.getDword();
      if (block.flags & MainEncryptVersion) mainHeader.encryptVersion = buf.getByte();
      break;
    case EndBlock:
      endHeader.setBase(blockHeader);
      if (block.flags & EndDataCrc) endHeader.archiveDataCrc = buf.getDword();
      if (block.flags & EndVolumeNumber) endHeader.volumeNumber = buf.getWord();
      break;
    case FileBlock:
    case SubBlock:
      if (!readFileBlock(buf, block.type == SubBlock ? subHeader : fileHeader, block.type == SubBlock, block.decrypt)) {
        if (block.decrypt) failHeader(block, false);
        return false;
      }
      break;
    default:
      if (block.flags & kLongBlock) nextBlockPos += buf.getDword();
      break;
  }
  // Fields that run past the header's end: the header is corrupt.
  if (buf.overrun()) {
    failHeader(block, false);
    return false;
  }
  return true;
}

bool Archive::isForgivenEndBlock(const HeaderRead& block) {
  if (block.type != EndBlock || !(block.flags & EndCrcException)) return false;
  // An end block of this kind may follow seven zero bytes.
  FilePositionGuard guard(*this);
  int64 pos = tell();
  byte before[kMarkerSize];
  if (pos >= kMarkerSize && seek(pos - kMarkerSize, fromStart) && read(before, kMarkerSize) == kMarkerSize) {
    static const byte zeros[kMarkerSize] = {};
    return std::memcmp(before, zeros, kMarkerSize) == 0;
  }
  return false;
}

bool Archive::readFileBlock(HeaderBuffer& buf, FileHeader& h, bool isSub, bool decrypt) {
  h.setBase(blockHeader);
  h.packSize = buf.getDword();
  h.unpackedSize = buf.getDword();
  h.hostOs = buf.getByte();
  h.fileCrc = buf.getDword();
  h.fileTime = buf.getDword();
  h.unpackVersion = buf.getByte();
  h.method = buf.getByte();
  h.nameSize = buf.getWord();
  h.attributes = buf.getDword();
  if (h.flags & FileLargeSizes) {
    h.highPackSize = buf.getDword();
    h.highUnpackedSize = buf.getDword();
  } else {
    h.highPackSize = 0;
    h.highUnpackedSize = 0;
    if (h.unpackedSize == 0xFFFFFFFFu) {
      // Size not recorded.
      h.unpackedSize = 0;
      h.highUnpackedSize = 0x7FFFFFFF;
    }
  }
  h.fullPackSize = static_cast<uint64>(h.highPackSize) << 32 | h.packSize;
  h.fullUnpackedSize = static_cast<uint64>(h.highUnpackedSize) << 32 | h.unpackedSize;

  byte field[kMaxNameField + 1];
  size_t fieldSize = h.nameSize < kMaxNameField ? h.nameSize : kMaxNameField;
  buf.getBytes(field, fieldSize);
  field[fieldSize] = 0;
  std::memcpy(h.name, field, fieldSize + 1 < kNameSize ? fieldSize + 1 : kNameSize);
  h.name[kNameSize - 1] = 0;
  h.wideName[0] = 0;

  h.subData.clear();
  bool hasSalt = (h.flags & FileSalt) != 0;
  if (isSub) {
    // The sub-block's own data lies between the name and the salt; with the
    // 64-bit size fields the stored sizes say 8 bytes more than the header
    // holds, so the length is bounded by what remains.
    int64 size = static_cast<int64>(h.headerSize) - h.nameSize - kFileHeaderSize - (hasSalt ? kSaltSize : 0);
    int64 room = static_cast<int64>(buf.remaining()) - (hasSalt ? kSaltSize : 0);
    if (size > room) size = room;
    if (size > 0) {
      h.subData.resize(static_cast<size_t>(size));
      buf.getBytes(h.subData.data(), static_cast<size_t>(size));
    }
  } else if (!buf.overrun()) {
    convertNames(h, field, fieldSize);
  }

  if (hasSalt) buf.getBytes(h.salt, kSaltSize);

  h.mtime = h.ctime = h.atime = h.arctime = EntryTime();
  h.mtime.fromDosTime(h.fileTime);
  if (!isSub && (h.flags & FileExtendedTimes)) readExtendedTimes(buf, h);

  nextBlockPos += h.fullPackSize;

  if (buf.overrun()) {
    if (!decrypt) reportBrokenHeader("???", Corrupt);
    return false;
  }

  // With encrypted headers the whole header's CRC is checked by readHeader.
  if (!decrypt && h.headerCrc != buf.headerCrcOf((h.flags & FileCrcProcessedOnly) != 0)) {
    if (isSub) {
      size_t len = std::strlen(h.name);
      const char suffix[] = "- ???";
      if (len + sizeof(suffix) <= kNameSize) std::memcpy(h.name + len, suffix, sizeof(suffix));
    }
    char ansiName[kNameSize];
    oemToAnsi(h.name, ansiName);
    reportBrokenHeader(ansiName, Warning);
  }
  return true;
}

void Archive::seekToNext() {
  if (rawSeek(static_cast<int64>(nextBlockPos), fromStart)) return;
  // A size that points past what the file system can address is past the
  // end of the file: stand at the end, and the next readHeader reports the
  // unexpected end as for any archive cut short.
  if (static_cast<uint64>(length()) < nextBlockPos) {
    seek(0, fromEnd);
    return;
  }
  seek(static_cast<int64>(nextBlockPos), fromStart);
}

size_t Archive::searchBlock(int type) {
  int headersRead = 0;
  for (;;) {
    size_t count = readHeader();
    if (count == 0) return 0;
    if (++headersRead % kPollInterval == 0) ui().poll();
    if (currentType == EndBlock && type != EndBlock) return 0;
    if (currentType == type) return count;
    seekToNext();
  }
}

size_t Archive::searchSubBlock(const char* subName) {
  for (;;) {
    size_t count = readHeader();
    if (count == 0 || currentType == EndBlock) return 0;
    if (currentType == SubBlock && std::strcmp(subHeader.name, subName) == 0) return count;
    seekToNext();
  }
}
