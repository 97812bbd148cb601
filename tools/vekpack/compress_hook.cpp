// CompressHook: the LZ and PPMd encoders behind the builder's pack hook (the
// choice between them is described in the header).
#include "vekpack/compress_hook.h"

#include <algorithm>

#include "archive/block_headers.h"
#include "vekpack/lz/lz_encoder.h"
#include "vekpack/ppm/ppm_encoder.h"

namespace vekpack {

CompressHook::CompressHook(int packLevel, int unpackVersion)
    : level(packLevel < 0 ? LzEncoder::kDefaultLevel : packLevel), version(unpackVersion) {}
CompressHook::~CompressHook() = default;

namespace {

// Input read and fed to a coder at a time: LZ takes any piece size (its
// output does not depend on it); PPMd's first piece is the sample that
// chooses its escape byte.
constexpr size_t kLzPieceSize = 1 << 18;
constexpr size_t kPieceSize = PpmEncoder::kSampleSize;

}  // namespace

bool CompressHook::packLz(DataSource& data, bool continueSolid, Spool& out) {
  encoder->beginEntry(continueSolid);
  Bytes piece(static_cast<size_t>(std::min<uint64>(data.size(), kLzPieceSize)));
  Bytes produced;
  for (uint64 at = 0; at < data.size();) {
    size_t n = static_cast<size_t>(std::min<uint64>(data.size() - at, kLzPieceSize));
    if (!data.readAt(at, piece.data(), n)) return false;
    encoder->feed(piece.data(), n);
    encoder->takeOutput(produced);
    out.append(produced);
    produced.clear();
    at += n;
  }
  encoder->finishEntry();
  encoder->takeOutput(produced);
  out.append(produced);
  return true;
}

bool CompressHook::packPpm(DataSource& data, bool continueSolid, Spool& out) {
  Bytes piece(static_cast<size_t>(std::min<uint64>(data.size(), kPieceSize)));
  size_t first = piece.size();
  if (!data.readAt(0, piece.data(), first)) return false;
  ppm->beginEntry(piece.data(), first, data.size(), continueSolid);
  Bytes produced;
  for (uint64 at = 0; at < data.size();) {
    size_t n = static_cast<size_t>(std::min<uint64>(data.size() - at, kPieceSize));
    if (at != 0 && !data.readAt(at, piece.data(), n)) return false;
    ppm->feed(piece.data(), n);
    ppm->takeOutput(produced);
    out.append(produced);
    produced.clear();
    at += n;
  }
  ppm->finishEntry();
  ppm->takeOutput(produced);
  out.append(produced);
  return true;
}

bool CompressHook::pack(DataSource& data, bool continueSolid, Spool& out) {
  if (!encoder) encoder = std::make_unique<LzEncoder>(level);
  last = Coder::Lz;
  if (level < LzEncoder::kBestLevel) return packLz(data, continueSolid, out);

  bool newGroup = !continueSolid || groupCoder == GroupCoder::None;
  if (!newGroup && groupCoder == GroupCoder::Lz) return packLz(data, true, out);
  // LZ starts its own history here: for a new group as always, and inside a
  // PPMd group because no LZ state precedes this entry.
  if (!packLz(data, false, out)) return false;
  // PPMd cannot save the bytes the rule asks for when LZ's whole output is
  // smaller than that: no need to try it (most small files of a tree).
  if (out.size() >= ppmBytes) {
    if (!ppm) ppm = std::make_unique<PpmEncoder>();
    Spool viaPpm(out.spillPath().empty() ? std::string() : out.spillPath() + ".ppm");
    if (!packPpm(data, !newGroup, viaPpm)) return false;
    // A spool that could not take PPMd's output leaves the entry to LZ.
    if (viaPpm.ok() && ppmPays(viaPpm.size(), out.size(), ppmPercent, ppmBytes)) {
      groupCoder = GroupCoder::Ppm;
      last = Coder::Ppm;
      out.swap(viaPpm);
      return true;
    }
  }
  groupCoder = GroupCoder::Lz;
  if (ppm) ppm->resetGroup();
  return true;
}

byte CompressHook::method() const { return static_cast<byte>(kMethodStored + level); }

byte CompressHook::unpackVersion() const { return static_cast<byte>(version); }

}  // namespace vekpack
