// CompressHook: until the LZ encoder is wired in, every entry is stored.
#include "vekpack/compress_hook.h"

namespace vekpack {

CompressHook::CompressHook(int level) : level(level) {}
CompressHook::~CompressHook() = default;

bool CompressHook::available() const { return false; }

Bytes CompressHook::pack(const Bytes& data, bool) { return data; }

byte CompressHook::method() const { return static_cast<byte>(0x30 + (level < 0 ? 3 : level)); }

}  // namespace vekpack
