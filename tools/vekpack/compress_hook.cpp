// CompressHook: the LZ encoder behind the builder's pack hook.
#include "vekpack/compress_hook.h"

#include "vekpack/lz/lz_encoder.h"

namespace vekpack {

CompressHook::CompressHook(int level, int unpackVersion)
    : level(level < 0 ? LzEncoder::kDefaultLevel : level), version(unpackVersion) {}
CompressHook::~CompressHook() = default;

Bytes CompressHook::pack(const Bytes& data, bool continueSolid) {
  if (!encoder) encoder = std::make_unique<LzEncoder>(level);
  return encoder->encodeEntry(data.data(), data.size(), continueSolid);
}

byte CompressHook::method() const { return static_cast<byte>(0x30 + level); }

byte CompressHook::unpackVersion() const { return static_cast<byte>(version); }

}  // namespace vekpack
