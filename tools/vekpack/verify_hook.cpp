// VerifyHook (see verify_hook.h): the module's Unpacker over an UnpackIO that
// serves the packed bytes and compares the output as it arrives.
#include "vekpack/verify_hook.h"

#include <algorithm>
#include <cstring>

#include "unpack/unpacker.h"

namespace vekpack {

class VerifyHook::CompareIO : public UnpackIO {
 public:
  CompareIO() : unpacker(*this) {}

  // Decodes one entry; the offset of the first wrong byte, or -1 when the
  // output is the expected bytes exactly. readError: the packed bytes or
  // the expected ones could not be read.
  int64 check(DataSource& packed, DataSource& expected, int version, bool solid, bool& readError) {
    input = &packed;
    readPos = 0;
    want = &expected;
    produced = 0;
    firstBad = -1;
    failedRead = false;
    if (!initialized) {
      unpacker.init();
      initialized = true;
    }
    unpacker.setUnpackedSize(static_cast<int64>(expected.size()));
    unpacker.unpack(version, solid);
    if (firstBad < 0 && produced != expected.size()) firstBad = static_cast<int64>(produced);
    input = nullptr;
    want = nullptr;
    readError = failedRead;
    return firstBad;
  }

  int readPacked(byte* buffer, int count) override {
    size_t n = static_cast<size_t>(std::min<uint64>(uint64(count), input->size() - readPos));
    if (!input->readAt(readPos, buffer, n)) {
      failedRead = true;
      return -1;
    }
    readPos += n;
    return static_cast<int>(n);
  }

  void writeUnpacked(const byte* buffer, size_t count) override {
    // Compared in pieces against the source, read again where the output
    // has reached.
    size_t done = 0;
    while (firstBad < 0 && done < count) {
      if (produced + done >= want->size()) {
        firstBad = static_cast<int64>(want->size());
        break;
      }
      size_t n = static_cast<size_t>(
          std::min<uint64>({uint64(count - done), want->size() - (produced + done), uint64(kPiece)}));
      expectedPiece.resize(kPiece);
      if (!want->readAt(produced + done, expectedPiece.data(), n)) {
        failedRead = true;
        firstBad = static_cast<int64>(produced + done);
        break;
      }
      auto diff = std::mismatch(buffer + done, buffer + done + n, expectedPiece.data());
      if (diff.first != buffer + done + n) firstBad = static_cast<int64>(produced + size_t(diff.first - buffer));
      done += n;
    }
    produced += count;
  }

 private:
  static constexpr size_t kPiece = 1 << 16;
  Unpacker unpacker;
  bool initialized = false;
  DataSource* input = nullptr;
  uint64 readPos = 0;
  DataSource* want = nullptr;
  uint64 produced = 0;
  int64 firstBad = -1;
  bool failedRead = false;
  Bytes expectedPiece;
};

VerifyHook::VerifyHook(PackHook& packer, bool compare) : inner(packer), check(compare) {
  if (check) io = std::make_unique<CompareIO>();
}
VerifyHook::~VerifyHook() = default;

bool VerifyHook::pack(DataSource& data, bool continueSolid, Spool& out) {
  CrcTap read(data);
  if (!inner.pack(read, continueSolid, out)) return false;
  if (damage) {
    if (Bytes* bytes = out.inMemory()) damage(*bytes);
  }
  if (!check || !out.ok()) return true;
  bool readError = false;
  int64 bad = io->check(out, data, inner.unpackVersion(), continueSolid, readError);
  // A source that cannot be read again is an input failure, not the encoder's.
  if (readError && out.ok()) return false;
  if (bad >= 0 && !readError) {
    mismatch = true;
    badOffset = static_cast<uint64>(bad);
    // Only now is the source read a third time: when it no longer has the
    // CRC of the bytes that were packed, it changed meanwhile, and the
    // stream may well be right; when it still has it, the encoder is at fault.
    uint32 given = 0, now = 0;
    changed = read.crc(given) && (!crcOfSource(data, now) || now != given);
  }
  return true;
}

}  // namespace vekpack
