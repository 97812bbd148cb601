// DataSource and Spool (see data_source.h).
#include "vekpack/data_source.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "os/os_shell.h"
#include "platform/crc32.h"

namespace vekpack {

bool MemorySource::readAt(uint64 offset, byte* buffer, size_t count) {
  // The check is written as `count > size - offset` so that `offset + count` cannot overflow. A
  // zero-length read at the very end succeeds.
  if (offset > data->size() || count > data->size() - offset) return false;
  if (count != 0) std::memcpy(buffer, data->data() + offset, count);
  return true;
}

FileSource::FileSource(const std::string& path)
    : file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary) {
  // If opening or measuring fails, `opened` stays false and every `readAt` returns false.
  if (!file) return;
  file.seekg(0, std::ios::end);
  std::streamoff end = file.tellg();
  file.seekg(0, std::ios::beg);
  if (end < 0 || !file) return;
  length = static_cast<uint64>(end);
  opened = true;
}

bool FileSource::readAt(uint64 offset, byte* buffer, size_t count) {
  // Where an interrupt cannot end the program at once (Windows), every pass
  // over an input stops at its next read, and the run cleans up as after a
  // read error.
  if (os::interruptRequested()) return false;
  if (!opened || offset > length || count > length - offset) return false;
  if (count == 0) return true;
  // `position` follows the stream's read point, so back-to-back sequential reads skip the seek.
  if (offset != position) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    position = offset;
  }
  file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
  size_t got = static_cast<size_t>(file.gcount());
  position += got;
  if (got != count) {
    // A shorter file than it was: the next read seeks again.
    file.clear();
    // `UINT64_MAX` never equals a valid offset, so the next read is forced to seek.
    position = UINT64_MAX;
    return false;
  }
  return true;
}

bool CrcTap::readAt(uint64 offset, byte* buffer, size_t count) {
  if (!inner.readAt(offset, buffer, count)) return false;
  // Only reads that continue exactly where the previous one ended feed the CRC. After reads of 100
  // bytes at 0 and at 100, a re-read at 50 leaves the state unchanged.
  if (offset == next && next < inner.size()) {
    state = crc32(state, buffer, count);
    next += count;
  }
  return true;
}

Spool::Spool(std::string spillPath) : path(std::move(spillPath)) {}

Spool::~Spool() { clear(); }

// The bytes held in memory move to a file at `path`. `spilled` is set even when opening fails, so
// later appends see `broken` and do not retry.
void Spool::spill() {
  file = std::make_unique<std::fstream>(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                        std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  spilled = true;
  writing = true;
  if (!*file) {
    broken = true;
    return;
  }
  file->write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
  if (!*file) broken = true;
  Bytes().swap(memory);
}

void Spool::append(const byte* bytes, size_t count) {
  if (count == 0 || broken) return;
  // A spool without a path never spills and grows in memory. With one, memory 10 bytes under
  // `kMemoryLimit` plus a 20-byte append spills first.
  if (!spilled && !path.empty() && memory.size() + count > kMemoryLimit) spill();
  length += count;
  if (!spilled) {
    memory.insert(memory.end(), bytes, bytes + count);
    return;
  }
  if (broken) return;
  // After a read moved the stream, writing must resume at the end of the file.
  if (!writing) {
    file->clear();
    file->seekp(0, std::ios::end);
    writing = true;
  }
  file->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  if (!*file) broken = true;
}

bool Spool::readAt(uint64 offset, byte* buffer, size_t count) {
  if (offset > length || count > length - offset) return false;
  if (count == 0) return true;
  if (!spilled) {
    std::memcpy(buffer, memory.data() + offset, count);
    return true;
  }
  if (broken) return false;
  // Reads seek every time: they come in large pieces, and a seek after a
  // write is what switches the stream to reading.
  if (writing) file->flush();
  writing = false;
  file->clear();
  file->seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  file->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
  // A short read marks the spool broken, so all later reads and appends fail.
  if (static_cast<size_t>(file->gcount()) != count) {
    broken = true;
    return false;
  }
  return true;
}

// Clearing deletes the spill file and resets `broken`, so the spool starts over in memory with its
// path kept.
void Spool::clear() {
  Bytes().swap(memory);
  length = 0;
  broken = false;
  writing = true;
  if (spilled) {
    file.reset();
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
    spilled = false;
  }
}

// Each spool keeps its own path and file, so whichever spool holds a spill file after the swap
// deletes it when cleared.
void Spool::swap(Spool& other) {
  std::swap(path, other.path);
  std::swap(memory, other.memory);
  std::swap(file, other.file);
  std::swap(spilled, other.spilled);
  std::swap(broken, other.broken);
  std::swap(writing, other.writing);
  std::swap(length, other.length);
}

Bytes Spool::toBytes() {
  if (!spilled) return memory;
  Bytes out(static_cast<size_t>(length));
  // If reading the spilled file fails, the result is empty.
  if (!readAt(0, out.data(), out.size())) out.clear();
  return out;
}

bool crcOfSource(DataSource& source, uint32& crc) {
  // Standard CRC-32: start with all ones and invert at the end.
  uint32 state = 0xFFFFFFFFu;
  bool read =
      forEachPiece(source, 0, source.size(), [&](const byte* bytes, size_t n) { state = crc32(state, bytes, n); });
  // `crc` is written even when a read failed; only the return value tells the two apart.
  crc = ~state;
  return read;
}

}  // namespace vekpack
