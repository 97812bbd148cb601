// CompressHook: connects the archive builder to the method 2.9 encoders.
// Level 0 stores; 1 to 5 compress from fast to best; -1 is the default
// level. Entries of a solid archive continue the encoders' state.
//
// Levels 1 to 4 use the LZ encoder only. Level 5 packs each entry with both
// the PPMd encoder and the LZ encoder and keeps the smaller result, within
// what the decoder's solid stream allows:
//   - The first entry of a group (non-solid) takes the smaller of the two.
//   - While a group is PPMd-coded, each solid entry takes the smaller of the
//     continued PPMd model and an LZ stream that starts its own history (the
//     decoder holds no LZ tables at that point, so the LZ entry opens with a
//     table header and refers back only into itself).
//   - Once a group has switched to LZ it stays LZ: an LZ entry ends with
//     tables the next solid entry continues with, so a PPMd block header
//     could not follow it.
// Text nearly always goes to PPMd, binaries and already compressed data to
// LZ. The method byte stays 0x30 + level whichever coder is chosen.
#pragma once

#include <memory>

#include "unpack/unpack_version.h"
#include "vekpack/builder.h"

namespace vekpack {

class LzEncoder;
class PpmEncoder;

class CompressHook : public PackHook {
 public:
  // unpackVersion: 29 or 36, both read by the method 2.9 decoder.
  explicit CompressHook(int level, int unpackVersion = kUnpackVersion29);
  ~CompressHook() override;
  CompressHook(const CompressHook&) = delete;
  CompressHook& operator=(const CompressHook&) = delete;

  // False when entries are to be stored (level 0).
  bool available() const { return level != 0; }
  // 0 to 5, the default resolved.
  int packLevel() const { return level; }

  Bytes pack(const Bytes& data, bool continueSolid) override;
  // 0x31 to 0x35 by level.
  byte method() const override;
  // The version given to the constructor.
  byte unpackVersion() const override;

  // Which coder packed the last entry.
  enum class Coder { Lz, Ppm };
  Coder lastCoder() const { return last; }

 private:
  int level;
  int version;
  std::unique_ptr<LzEncoder> encoder;  // created at the first entry
  std::unique_ptr<PpmEncoder> ppm;     // level 5: created at the first entry
  // The coder of the current solid group at level 5; a group that is not
  // open yet has none.
  enum class GroupCoder { None, Ppm, Lz } groupCoder = GroupCoder::None;
  Coder last = Coder::Lz;
};

}  // namespace vekpack
