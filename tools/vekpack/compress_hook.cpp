// CompressHook: the LZ and PPMd encoders behind the builder's pack hook (the
// choice between them is described in the header).
#include "vekpack/compress_hook.h"

#include "archive/block_headers.h"
#include "vekpack/lz/lz_encoder.h"
#include "vekpack/ppm/ppm_encoder.h"

namespace vekpack {

CompressHook::CompressHook(int packLevel, int unpackVersion)
    : level(packLevel < 0 ? LzEncoder::kDefaultLevel : packLevel), version(unpackVersion) {}
CompressHook::~CompressHook() = default;

Bytes CompressHook::pack(const Bytes& data, bool continueSolid) {
  if (!encoder) encoder = std::make_unique<LzEncoder>(level);
  last = Coder::Lz;
  if (level < LzEncoder::kBestLevel) return encoder->encodeEntry(data.data(), data.size(), continueSolid);

  bool newGroup = !continueSolid || groupCoder == GroupCoder::None;
  if (!newGroup && groupCoder == GroupCoder::Lz) return encoder->encodeEntry(data.data(), data.size(), true);
  // LZ starts its own history here: for a new group as always, and inside a
  // PPMd group because no LZ state precedes this entry.
  Bytes viaLz = encoder->encodeEntry(data.data(), data.size(), false);
  // PPMd cannot save the bytes the rule asks for when LZ's whole output is
  // smaller than that: no need to try it (most small files of a tree).
  if (viaLz.size() >= ppmBytes) {
    if (!ppm) ppm = std::make_unique<PpmEncoder>();
    Bytes viaPpm = ppm->encodeEntry(data.data(), data.size(), !newGroup);
    if (ppmPays(viaPpm.size(), viaLz.size(), ppmPercent, ppmBytes)) {
      groupCoder = GroupCoder::Ppm;
      last = Coder::Ppm;
      return viaPpm;
    }
  }
  groupCoder = GroupCoder::Lz;
  if (ppm) ppm->resetGroup();
  return viaLz;
}

byte CompressHook::method() const { return static_cast<byte>(kMethodStored + level); }

byte CompressHook::unpackVersion() const { return static_cast<byte>(version); }

}  // namespace vekpack
