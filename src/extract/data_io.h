// DataIO: the data pipeline of one entry. On the input side it hands out the
// entry's packed bytes from the archive, never past the packed size, decrypts
// them when the entry is encrypted, keeps the packed CRC of split entries and
// follows a split entry into the next volume. On the output side it writes
// unpacked bytes to a file or a memory buffer (or drops them in test mode)
// and keeps their CRC. Between every read and every write it lets the user
// interface breathe through the poll hook.
//
// The extraction driver owns one for all entries; service sub-block data is
// read through one of its own (extract/sub_data.h). Users set the public fields directly, in the order
// a new entry needs: counters, CRCs, setDecryption, packedLeft, setFiles,
// testMode / skipUnpackedCrc, continuesInNextVolume.
#pragma once

#include "platform/defs.h"
#include "platform/memory.h"
#include "unpack/unpack_io.h"

class Archive;
class Decryptor;
class File;
struct FileHeader;

class DataIO : public UnpackIO {
 public:
  DataIO();
  ~DataIO() override;
  DataIO(const DataIO&) = delete;
  DataIO& operator=(const DataIO&) = delete;

  // Start values for a new use; archiveSize is kept.
  void reset();
  // Sets each of source and destination that is given; null leaves it as it is.
  void setFiles(Archive* src, File* dest);
  // decryptionVersion = version when password is not empty, else 0; then sets
  // the key (salt: 8 bytes or null). Versions below 29 derive no key.
  void setDecryption(int version, const char* password, const byte* salt, bool keepInput);
  // Unpacked bytes go to [address, address + size) from now on.
  void setWriteToMemory(byte* address, uint32 size);
  // Unpacked bytes are appended to `array` from now on, which grows with
  // what really arrives, up to `limit` bytes in all; bytes past the limit
  // are counted (unpackedWritten, CRC) but dropped. Memory is taken for the
  // data that comes, never for a size a header claims.
  void setWriteToArray(Array<byte>* array, uint32 limit);

  // Up to `count` packed bytes of the current entry, or -1 on failure. When
  // decrypting, the result is raised to a multiple of 16: the buffer must
  // have room for count rounded up to 16.
  int readPacked(byte* buffer, int count) override;
  void writeUnpacked(const byte* buffer, size_t count) override;
  // Copies a stored entry of `size` unpacked bytes (negative: unknown) through
  // readPacked and writeUnpacked; surplus packed bytes are read and dropped.
  void copyStored(int64 size);

  bool writeToMemory;
  uint32 memoryLeft;
  byte* memoryPos;
  Array<byte>* memoryArray;
  uint64 packedLeft;
  bool progressEnabled;
  bool testMode;
  bool skipUnpackedCrc;
  Archive* source;
  File* destination;
  // Header of the service sub-block being read; null means source->fileHeader.
  FileHeader* subHeader;
  bool continuesInNextVolume;
  bool nextVolumeMissing;
  uint64 archiveSize;
  uint64 packedRead;
  uint64 unpackedWritten;
  uint32 unpackedCrc;
  uint32 packedCrc;
  int decryptionVersion;

 private:
  // The pipeline's half of following a split entry into the next volume:
  // the finished part's packed CRC is checked, the archive switched
  // (archive/volume.h) and the packed-data counters set for the continuation.
  bool switchToNextVolume();

  HeapPtr<Decryptor> decryptor;
  // copyStored's buffer, taken at its first use and kept for the entries
  // that follow.
  Array<byte> copyBuffer;
};
