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
  // output is the expected bytes exactly.
  int64 check(const Bytes& packed, const Bytes& expected, int version, bool solid) {
    input = &packed;
    readPos = 0;
    want = &expected;
    produced = 0;
    firstBad = -1;
    if (!initialized) {
      unpacker.init();
      initialized = true;
    }
    unpacker.setUnpackedSize(static_cast<int64>(expected.size()));
    unpacker.unpack(version, solid);
    if (firstBad < 0 && produced != expected.size()) firstBad = static_cast<int64>(produced);
    input = nullptr;
    want = nullptr;
    return firstBad;
  }

  int readPacked(byte* buffer, int count) override {
    size_t n = std::min(size_t(count), input->size() - readPos);
    std::memcpy(buffer, input->data() + readPos, n);
    readPos += n;
    return static_cast<int>(n);
  }

  void writeUnpacked(const byte* buffer, size_t count) override {
    if (firstBad < 0) {
      size_t comparable = produced < want->size() ? std::min(count, want->size() - produced) : 0;
      const byte* expected = want->data() + produced;
      auto diff = std::mismatch(buffer, buffer + comparable, expected);
      if (diff.first != buffer + comparable) {
        firstBad = static_cast<int64>(produced + size_t(diff.first - buffer));
      } else if (comparable < count) {
        firstBad = static_cast<int64>(want->size());
      }
    }
    produced += count;
  }

 private:
  Unpacker unpacker;
  bool initialized = false;
  const Bytes* input = nullptr;
  size_t readPos = 0;
  const Bytes* want = nullptr;
  size_t produced = 0;
  int64 firstBad = -1;
};

VerifyHook::VerifyHook(PackHook& packer, bool compare) : inner(packer), check(compare) {
  if (check) io = std::make_unique<CompareIO>();
}
VerifyHook::~VerifyHook() = default;

Bytes VerifyHook::pack(const Bytes& data, bool continueSolid) {
  Bytes packed = inner.pack(data, continueSolid);
  if (damage) damage(packed);
  if (!check) return packed;
  int64 bad = io->check(packed, data, inner.unpackVersion(), continueSolid);
  if (bad >= 0) {
    mismatch = true;
    badOffset = static_cast<uint64>(bad);
  }
  return packed;
}

}  // namespace vekpack
