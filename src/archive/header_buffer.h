// HeaderBuffer: the bytes of one block header while the reader decodes it.
// fill() appends header bytes from the archive's file position (decrypting
// them when a decryptor is attached); the get functions decode little-endian
// values from the bytes filled. Decoding never leaves the filled bytes: a get
// past the end yields zero bytes and marks the buffer as overrun, which the
// reader treats as a corrupt header.
#pragma once

#include "platform/defs.h"
#include "platform/memory.h"

class Decryptor;
class File;

class HeaderBuffer {
 public:
  explicit HeaderBuffer(File& file) : archive(file) {}
  HeaderBuffer(const HeaderBuffer&) = delete;
  HeaderBuffer& operator=(const HeaderBuffer&) = delete;

  // With a decryptor attached, fill() decrypts whole 16-byte blocks in place.
  void setDecryptor(Decryptor* d) { decryptor = d; }

  // Appends the next `count` header bytes from the archive. dataSize grows by
  // the bytes actually available (fewer at the end of the file).
  void fill(size_t count);

  byte getByte();
  uint16 getWord();
  uint32 getDword();
  // Copies `count` bytes; the part beyond the filled bytes is zeroed.
  void getBytes(void* destination, size_t count);

  // Low 16 bits of the complemented CRC-32 of the bytes from index 2 up to
  // readPos (processedOnly) or dataSize; 0 when dataSize is 2 or less.
  uint16 headerCrcOf(bool processedOnly) const;

  size_t remaining() const { return readPos < dataSize ? dataSize - readPos : 0; }
  bool overrun() const { return overrunFlag; }
  // Bytes held in the array (with encryption: whole 16-byte blocks).
  size_t arraySize() const { return bytes.size(); }

  // Bytes of header data in the buffer, and the next byte to decode.
  size_t dataSize = 0;
  size_t readPos = 0;

 private:
  Array<byte> bytes;
  File& archive;
  Decryptor* decryptor = nullptr;
  bool overrunFlag = false;
};
