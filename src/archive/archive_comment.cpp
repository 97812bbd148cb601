// Archive comments and the data of service sub-blocks. The comment is the
// "CMT" sub-block; its data, like that of "ACL" and "STM", is unpacked by
// readSubData through the archive's own pipeline and a fresh decoder, so it
// never shares decoder state with the entries.
#include <cstring>
#include <new>

#include "archive/archive.h"
#include "extract/data_io.h"
#include "extract/extract_options.h"
#include "platform/charset.h"
#include "platform/error_handler.h"
#include "unpack/unpack_version.h"
#include "unpack/unpacker.h"

bool Archive::getComment(Array<byte>& out) {
  if (!hasComment || !isOpen()) return false;
  FilePositionGuard guard(*this);
  if (mainHeader.flags & MainOldComment) {
    // Old-style comments inside the main header are not read.
    seek(static_cast<int64>(sfxSize) + 20, fromStart);
    readHeader();
    return out.size() > 0;
  }
  seek(static_cast<int64>(sfxSize) + kMarkerSize + mainHeader.headerSize, fromStart);
  if (searchSubBlock("CMT") == 0) return false;
  return readCommentData(out) > 0;
}

size_t Archive::readCommentData(Array<byte>& out) {
  bool unicode = (subHeader.subFlags() & kSubFlagUnicode) != 0;
  if (!readSubData(&out, nullptr)) return 0;
  size_t size = out.size();
  if (unicode) {
    size_t units = size / 2;
    Array<wchar> wide(units + 1);
    for (size_t i = 0; i < units; i++) wide[i] = static_cast<wchar>(out[2 * i] | out[2 * i + 1] << 8);
    wide[units] = 0;
    out.resize(4 * units + 1);
    std::memset(out.data(), 0, out.size());
    if (!wideToAnsi(wide.data(), reinterpret_cast<char*>(out.data()), static_cast<int>(4 * units)))
      out[0] = 0;
    out[4 * units] = 0;
    size = std::strlen(reinterpret_cast<const char*>(out.data()));
    out.resize(size);
  }
  return size;
}

bool Archive::readSubData(Array<byte>* out, File* dest) {
  FileHeader& h = subHeader;
  if (headerCrc != h.headerCrc) {
    errorHandler().setErrorCode(Corrupt);
    return false;
  }
  if (h.method < kMethodStored || h.method > kMethodBest || h.unpackVersion > kUnpackVersion36) return false;
  if (h.packSize == 0 && !(h.flags & FileContinuesAfter)) return true;

  DataIO& io = dataIO();
  io.reset();
  // A fresh decoder for compressed data only: stored data needs no window.
  Unpacker* unpacker = nullptr;
  if (h.method != kMethodStored) {
    unpacker = new (heapAlloc(sizeof(Unpacker))) Unpacker(io);
    unpacker->init();
  }

  if (out) {
    // The array grows with the data that really comes: a header may claim
    // up to 4 GiB, which is never taken on trust.
    out->clear();
    io.setWriteToArray(out, h.unpackedSize);
  }
  bool ok = true;
  if (h.flags & FileEncrypted) {
    const char* pw = password();
    if (pw[0] != 0)
      io.setDecryption(h.unpackVersion, pw, (h.flags & FileSalt) ? h.salt : nullptr, h.unpackVersion >= kUnpackVersion36);
    else
      ok = false;
  }
  if (ok) {
    io.packedLeft = h.packSize;
    io.progressEnabled = false;
    io.setFiles(this, dest);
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
  if (unpacker) {
    unpacker->~Unpacker();
    heapFree(unpacker);
  }
  return ok;
}
