// Service sub-block data and the archive comment, read through a pipeline and
// decoder made for the one block.
#include "extract/sub_data.h"

#include <cstring>

#include "archive/archive.h"
#include "extract/data_io.h"
#include "platform/charset.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "unpack/unpack_version.h"
#include "unpack/unpacker.h"

namespace {

// The data of the sub-block just read as comment text: UTF-16 comments are
// converted to the ANSI code page. Returns the size in bytes.
size_t readCommentData(Archive& archive, Array<byte>& out) {
  bool unicode = (archive.subHeader.subFlags() & kSubFlagUnicode) != 0;
  if (!readSubData(archive, &out, nullptr)) return 0;
  size_t size = out.size();
  if (unicode) {
    size_t units = size / 2;
    Array<wchar> wide(units + 1);
    for (size_t i = 0; i < units; i++) wide[i] = static_cast<wchar>(out[2 * i] | out[2 * i + 1] << 8);
    wide[units] = 0;
    out.resize(4 * units + 1);
    std::memset(out.data(), 0, out.size());
    if (!wideToAnsi(wide.data(), reinterpret_cast<char*>(out.data()), static_cast<int>(4 * units))) out[0] = 0;
    out[4 * units] = 0;
    size = std::strlen(reinterpret_cast<const char*>(out.data()));
    out.resize(size);
  }
  return size;
}

}  // namespace

bool readComment(Archive& archive, Array<byte>& out) {
  if (!archive.hasComment || !archive.isOpen()) return false;
  FilePositionGuard guard(archive);
  if (archive.mainHeader.flags & MainOldComment) {
    // Old-style comments inside the main header are not read.
    archive.seek(static_cast<int64>(archive.sfxSize) + 20, fromStart);
    archive.readHeader();
    return out.size() > 0;
  }
  archive.seek(static_cast<int64>(archive.sfxSize) + kMarkerSize + archive.mainHeader.headerSize, fromStart);
  if (archive.searchSubBlock("CMT") == 0) return false;
  return readCommentData(archive, out) > 0;
}

bool readSubData(Archive& archive, Array<byte>* out, File* dest) {
  FileHeader& h = archive.subHeader;
  if (archive.headerCrc != h.headerCrc) {
    errorHandler().setErrorCode(Corrupt);
    return false;
  }
  if (h.method < kMethodStored || h.method > kMethodBest || h.unpackVersion > kUnpackVersion36) return false;
  if (h.packSize == 0 && !(h.flags & FileContinuesAfter)) return true;

  DataIO io;
  // A fresh decoder for compressed data only: stored data needs no window.
  HeapPtr<Unpacker> unpacker;
  if (h.method != kMethodStored) unpacker.create(io).init();

  if (out) {
    // The array grows with the data that really comes: a header may claim
    // up to 4 GiB, which is never taken on trust.
    out->clear();
    io.setWriteToArray(out, h.unpackedSize);
  }
  bool ok = true;
  if (h.flags & FileEncrypted) {
    const char* pw = archive.password();
    if (pw[0] != 0)
      io.setDecryption(h.unpackVersion, pw, (h.flags & FileSalt) ? h.salt : nullptr,
                       h.unpackVersion >= kUnpackVersion36);
    else ok = false;
  }
  if (ok) {
    io.packedLeft = h.packSize;
    io.progressEnabled = false;
    io.setFiles(&archive, dest);
    io.continuesInNextVolume = (h.flags & FileContinuesAfter) != 0;
    io.subHeader = &h;
    if (unpacker) {
      unpacker->setUnpackedSize(h.unpackedSize);
      unpacker->unpack(h.unpackVersion, false);
    } else {
      io.copyStored(h.unpackedSize);
    }
    if (~io.unpackedCrc != h.fileCrc) {
      errorHandler().setErrorCode(Corrupt);
      if (out) out->resize(0);
      ok = false;
    }
  }
  return ok;
}
