// The data pipeline. Packed bytes are read straight into the decoder's buffer
// and decrypted there; unpacked bytes are written straight from the decoder's
// window. The only buffer of its own is copyStored's 64 KiB one, kept from
// one stored entry to the next.
#include "extract/data_io.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "crypt/decryptor.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "unpack/unpack_version.h"

DataIO::DataIO() : archiveSize(0) {
  decryptor.create();
  reset();
  memoryLeft = 0;
  memoryPos = nullptr;
}

DataIO::~DataIO() = default;

void DataIO::reset() {
  writeToMemory = false;
  memoryArray = nullptr;
  packedLeft = 0;
  progressEnabled = true;
  testMode = false;
  skipUnpackedCrc = false;
  source = nullptr;
  destination = nullptr;
  subHeader = nullptr;
  continuesInNextVolume = false;
  nextVolumeMissing = false;
  packedRead = 0;
  unpackedWritten = 0;
  unpackedCrc = 0xFFFFFFFF;
  packedCrc = 0xFFFFFFFF;
  decryptionVersion = 0;
}

void DataIO::setFiles(Archive* src, File* dest) {
  if (src != nullptr) source = src;
  if (dest != nullptr) destination = dest;
}

void DataIO::setDecryption(int version, const char* password, const byte* salt, bool keepInput) {
  bool havePassword = password != nullptr && *password != 0;
  decryptionVersion = havePassword ? version : 0;
  decryptor->setKey(havePassword ? password : "", salt, keepInput, version < kUnpackVersion29);
}

void DataIO::setWriteToMemory(byte* address, uint32 size) {
  writeToMemory = true;
  memoryPos = address;
  memoryLeft = size;
}

void DataIO::setWriteToArray(Array<byte>* array, uint32 limit) {
  writeToMemory = true;
  memoryArray = array;
  memoryPos = nullptr;
  memoryLeft = limit;
}

int DataIO::readPacked(byte* buffer, int count) {
  const int requested = count;
  int total = 0;
  int last = 0;
  byte* p = buffer;
  if (count < 0) count = 0;
  while (count > 0) {
    uint64 n = packedLeft < uint64(count) ? packedLeft : uint64(count);
    if (source == nullptr || !source->isOpen()) return -1;
    last = n == 0 ? 0 : source->read(p, int(n));
    if (last < 0) break;
    const FileHeader& header = subHeader != nullptr ? *subHeader : source->fileHeader;
    if ((header.flags & 0x0002) != 0) packedCrc = crc32(packedCrc, p, size_t(last));
    packedRead += uint64(last);
    p += last;
    total += last;
    count -= last;
    packedLeft -= uint64(last);  // last <= n <= packedLeft
    if (packedLeft == 0 && continuesInNextVolume) {
      if (!switchToNextVolume()) {
        nextVolumeMissing = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (source != nullptr && progressEnabled) {
    ui().showProgress(archiveSize, source->currentBlockPos + packedRead, source->fileHeader.fullUnpackedSize,
                      unpackedWritten);
  }
  int result = total;
  if (last == -1) {
    result = -1;
  } else if (decryptionVersion != 0 && total > 0) {
    // The cipher works on whole blocks: the last, partial one is decrypted
    // with the padding that follows it. Decoders ask for multiples of 16, so
    // the rounded count stays inside their buffer; for any other caller it
    // is never raised past the request.
    int rounded = (total + 15) & ~15;
    if (rounded <= requested) result = rounded;
    decryptor->decryptBlocks(buffer, result);
  }
  ui().poll();
  return result;
}

bool DataIO::switchToNextVolume() {
  Archive& archive = *source;
  const int type = archive.currentType;
  const FileHeader& h = type == SubBlock ? archive.subHeader : archive.fileHeader;
  const bool split = (type == FileBlock || type == SubBlock) && (h.flags & FileContinuesAfter) != 0;

  // The finished part's packed data against the CRC its header stores.
  if (split && h.unpackVersion >= kUnpackVersion20 && h.fileCrc != 0xFFFFFFFF && packedCrc != ~h.fileCrc) {
    ui().logError(archive.getName(), ui().loadText(kTextPackedCrcFailed), h.name);
  }
  bool continuationMissing = false;
  if (!switchVolume(archive, &continuationMissing)) return false;

  if (continuationMissing) {
    // The volume holds no continuation: the entry's data ends here and its
    // CRC check reports it.
    continuesInNextVolume = false;
    packedLeft = 0;
  } else {
    continuesInNextVolume = (h.flags & FileContinuesAfter) != 0;
    packedLeft = h.fullPackSize;
  }
  archiveSize = uint64(archive.length());
  packedRead = 0;
  packedCrc = 0xFFFFFFFF;
  return true;
}

void DataIO::writeUnpacked(const byte* buffer, size_t count) {
  if (writeToMemory && memoryArray != nullptr) {
    size_t n = count < memoryLeft ? count : memoryLeft;
    if (n > 0) {
      size_t at = memoryArray->size();
      memoryArray->add(n);
      memcpy(memoryArray->data() + at, buffer, n);
      memoryLeft -= uint32(n);
    }
  } else if (writeToMemory) {
    if (count <= memoryLeft) {
      if (count > 0) memcpy(memoryPos, buffer, count);
      memoryPos += count;
      memoryLeft -= uint32(count);
    }
  } else if (!testMode && destination != nullptr) {
    // File::write takes an int; hand over large blocks in pieces.
    const byte* p = buffer;
    size_t left = count;
    while (left > 0) {
      size_t piece = left < 0x40000000 ? left : 0x40000000;
      destination->write(p, int(piece));
      p += piece;
      left -= piece;
    }
  }
  unpackedWritten += count;
  if (!skipUnpackedCrc) unpackedCrc = crc32(unpackedCrc, buffer, count);
  ui().poll();
}

void DataIO::copyStored(int64 size) {
  const int kBufferSize = 0x10000;
  if (copyBuffer.size() != kBufferSize) copyBuffer.resize(kBufferSize);
  byte* buffer = copyBuffer.data();
  for (;;) {
    int n = readPacked(buffer, kBufferSize);
    if (n <= 0) break;
    int64 chunk = size >= 0 && size < n ? size : n;
    // An unknown size (negative) writes everything that comes.
    if (size < 0) chunk = n;
    writeUnpacked(buffer, size_t(chunk));
    if (size >= 0) size -= chunk;
  }
}
