// DataSource and Spool: entry bytes that vekpack reads and writes in pieces,
// so that a file of any size passes through packing, the check after
// packing, encryption and volume splitting with bounded memory.
//
// An input file is never held whole: each pass over it (its CRC, packing,
// the check that the packed stream decodes to it, storing it when packing
// did not pay) reads it again from the file, which the system's cache
// usually still holds. Packed bytes go to a Spool, which keeps them in memory
// while they are small (most entries of an installer) and moves them to a
// temporary file beside the archive once they outgrow that, since an entry's
// header, written before its data, needs the packed size and the volume
// layout needs every part's CRC.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/defs.h"

namespace vekpack {

using Bytes = std::vector<byte>;

// Bytes read in pieces from any offset.
class DataSource {
 public:
  virtual ~DataSource() = default;
  virtual uint64 size() const = 0;
  // Reads exactly `count` bytes at `offset` (offset + count ≤ size()); false
  // when they cannot be read (a read error, or a file that shrank).
  virtual bool readAt(uint64 offset, byte* buffer, size_t count) = 0;
};

// Bytes in memory (not owned).
class MemorySource : public DataSource {
 public:
  explicit MemorySource(const Bytes& bytes) : data(&bytes) {}
  uint64 size() const override { return data->size(); }
  bool readAt(uint64 offset, byte* buffer, size_t count) override;

 private:
  const Bytes* data;
};

// A file, read where it is asked for; its size is taken when it is opened.
class FileSource : public DataSource {
 public:
  explicit FileSource(const std::string& path);
  // False when the file could not be opened.
  bool isOpen() const { return opened; }
  uint64 size() const override { return length; }
  bool readAt(uint64 offset, byte* buffer, size_t count) override;

 private:
  std::ifstream file;
  bool opened = false;
  uint64 length = 0;
  uint64 position = 0;  // where the stream stands
};

// Bytes appended in pieces and read back: in memory up to kMemoryLimit (the
// packed size of all but the largest files of an installer), in
// the file `spillPath` beyond (memory only when the path is empty). The file
// is removed when the spool is cleared or destroyed.
class Spool : public DataSource {
 public:
  static constexpr size_t kMemoryLimit = 1 << 18;

  explicit Spool(std::string spillPath = {});
  ~Spool() override;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void append(const byte* bytes, size_t count);
  void append(const Bytes& bytes) { append(bytes.data(), bytes.size()); }
  // Empties the spool (and removes its file).
  void clear();
  // Exchanges the contents of two spools, files included.
  void swap(Spool& other);

  uint64 size() const override { return length; }
  bool readAt(uint64 offset, byte* buffer, size_t count) override;

  // False once the file could not be created, written or read.
  bool ok() const { return !broken; }
  // The bytes while they are held in memory, else null.
  Bytes* inMemory() { return spilled ? nullptr : &memory; }
  // The bytes, read back from the file if they were moved there.
  Bytes toBytes();
  const std::string& spillPath() const { return path; }

 private:
  void spill();

  std::string path;
  Bytes memory;
  std::unique_ptr<std::fstream> file;
  bool spilled = false;
  bool broken = false;
  bool writing = true;  // the file's last operation was a write
  uint64 length = 0;
};

// Passes reads through and takes the CRC of the bytes read in order from
// the first: a pack hook's pass over an entry gives its CRC too, from the
// very bytes that were packed (the archive builder's entry CRC, and the
// check after packing, which tells a changed file from an encoder fault).
class CrcTap : public DataSource {
 public:
  explicit CrcTap(DataSource& source) : inner(source) {}
  uint64 size() const override { return inner.size(); }
  bool readAt(uint64 offset, byte* buffer, size_t count) override;
  // The CRC (complemented, as stored), once every byte was read in order.
  bool crc(uint32& out) const {
    out = ~state;
    return next == inner.size();
  }

 private:
  DataSource& inner;
  uint32 state = 0xFFFFFFFFu;
  uint64 next = 0;
};

// The CRC-32 of a source's bytes (the archive's form, complemented). False
// when the source could not be read.
bool crcOfSource(DataSource& source, uint32& crc);

// Copies `count` bytes of `source` from `offset` to `write` in pieces; false
// when the source could not be read.
template <typename Write>
bool forEachPiece(DataSource& source, uint64 offset, uint64 count, Write write) {
  constexpr size_t kPiece = 1 << 16;
  Bytes buffer(static_cast<size_t>(std::min<uint64>(count, kPiece)));
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<uint64>(count, kPiece));
    if (!source.readAt(offset, buffer.data(), n)) return false;
    write(buffer.data(), n);
    offset += n;
    count -= n;
  }
  return true;
}

}  // namespace vekpack
