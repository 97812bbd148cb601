// HeaderBuffer: filling from the archive (plain or decrypted) and bounded
// little-endian decoding.
#include "archive/header_buffer.h"

#include <cstring>

#include "crypt/decryptor.h"
#include "platform/crc32.h"
#include "platform/file.h"

namespace {

// Reads until `count` bytes arrived or the file ends; File::read may return
// short counts.
size_t readFully(File& f, byte* p, size_t count) {
  size_t got = 0;
  while (got < count) {
    int n = f.read(p + got, static_cast<int>(count - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

void HeaderBuffer::fill(size_t count) {
  if (count == 0) return;
  if (!decryptor) {
    size_t old = bytes.size();
    bytes.add(count);
    size_t got = readFully(archive, bytes.data() + old, count);
    bytes.resize(old + got);
    dataSize += got;
    return;
  }
  // Encrypted: the array holds whole decrypted blocks, of which the first
  // dataSize bytes count. Read only the missing part, rounded up to blocks.
  size_t spare = bytes.size() - dataSize;
  if (count <= spare) {
    dataSize += count;
    return;
  }
  size_t missing = (count - spare + 15) & ~static_cast<size_t>(15);
  size_t old = bytes.size();
  bytes.add(missing);
  std::memset(bytes.data() + old, 0, missing);
  size_t got = readFully(archive, bytes.data() + old, missing);
  // A block cut by the end of the file cannot be decrypted: only whole
  // blocks count.
  size_t whole = got & ~static_cast<size_t>(15);
  decryptor->decryptBlocks(bytes.data() + old, static_cast<int>(whole));
  bytes.resize(old + whole);
  size_t available = spare + whole;
  dataSize += count < available ? count : available;
}

byte HeaderBuffer::getByte() {
  if (readPos < dataSize) return bytes[readPos++];
  overrunFlag = true;
  return 0;
}

uint16 HeaderBuffer::getWord() {
  uint16 lo = getByte();
  uint16 hi = getByte();
  return static_cast<uint16>(lo | hi << 8);
}

uint32 HeaderBuffer::getDword() {
  uint32 lo = getWord();
  uint32 hi = getWord();
  return lo | hi << 16;
}

void HeaderBuffer::getBytes(void* destination, size_t count) {
  size_t n = remaining();
  if (n > count) n = count;
  if (n > 0) std::memcpy(destination, bytes.data() + readPos, n);
  if (n < count) {
    std::memset(static_cast<byte*>(destination) + n, 0, count - n);
    overrunFlag = true;
  }
  readPos += n;
}

uint16 HeaderBuffer::headerCrcOf(bool processedOnly) const {
  if (dataSize <= 2) return 0;
  size_t end = processedOnly ? readPos : dataSize;
  if (end > dataSize) end = dataSize;
  if (end <= 2) return 0;  // the CRC of no bytes
  return static_cast<uint16>(~crc32(0xFFFFFFFFu, bytes.data() + 2, end - 2) & 0xFFFF);
}
