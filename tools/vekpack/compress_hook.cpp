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

// Feeds `data` from `from` on to `coder` (the LZ or the PPMd encoder, which
// has begun its entry) in pieces of up to `pieceSize` bytes, finishes the
// entry and appends all the coder produced to `out`.
template <class Coder>
bool feedInPieces(Coder& coder, DataSource& data, uint64 from, size_t pieceSize, Spool& out) {
  Bytes piece(static_cast<size_t>(std::min<uint64>(data.size() - from, pieceSize)));
  Bytes produced;
  for (uint64 at = from; at < data.size();) {
    size_t n = static_cast<size_t>(std::min<uint64>(data.size() - at, pieceSize));
    if (!data.readAt(at, piece.data(), n)) return false;
    coder.feed(piece.data(), n);
    coder.takeOutput(produced);
    out.append(produced);
    produced.clear();
    at += n;
  }
  coder.finishEntry();
  coder.takeOutput(produced);
  out.append(produced);
  return true;
}

}  // namespace

bool CompressHook::packLz(DataSource& data, bool continueSolid, Spool& out) {
  encoder->beginEntry(continueSolid);
  return feedInPieces(*encoder, data, 0, kLzPieceSize, out);
}

bool CompressHook::packPpm(DataSource& data, bool continueSolid, Spool& out) {
  // The first piece is the sample; it is fed like the rest.
  Bytes sample(static_cast<size_t>(std::min<uint64>(data.size(), kPieceSize)));
  if (!data.readAt(0, sample.data(), sample.size())) return false;
  ppm->beginEntry(sample.data(), sample.size(), data.size(), continueSolid);
  if (!sample.empty()) {
    Bytes produced;
    ppm->feed(sample.data(), sample.size());
    ppm->takeOutput(produced);
    out.append(produced);
  }
  return feedInPieces(*ppm, data, sample.size(), kPieceSize, out);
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
