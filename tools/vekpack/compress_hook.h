// CompressHook: connects the archive builder to the method 2.9 encoders.
// Level 0 stores; 1 to 5 compress from fast to best; -1 is the default
// level. Entries of a solid archive continue the encoders' state.
//
// Levels 1 to 4 use the LZ encoder only. Level 5 packs each entry with both
// the PPMd encoder and the LZ encoder, and takes PPMd only where it pays for
// its decoding time. The module decodes LZ at 250 to 700 MB/s, PPMd at 6 to
// 10 MB/s with a model heap of up to 64 MiB: a PPMd entry installs 20 to 60
// times slower than the same entry as LZ (and 15 to 25 times slower than
// xz -d takes for it). So the rule is:
//
//   PPMd only when its output is at least a quarter smaller than LZ's
//   (kPpmMinSavingPercent) and at least 4 KiB smaller (kPpmMinSavingBytes);
//   otherwise LZ.
//
// Measured on text with the model below (order 12, heap up to 64 MiB),
// PPMd saves 11 % on manual pages and documentation as one 37 MB entry,
// 17 % on manual pages alone and 10 to 20 % on most single files of them,
// for 15 to 25 times the decoding time of xz -d. Those stay LZ, so that an
// installer of text installs within a small multiple of xz -d's time
// (docs/bench-lz.md). PPMd keeps the data it shrinks by a quarter or more.
// Below 4 KiB a saving is mostly the LZ stream's own table header, not a
// property of the data: tiny entries choose LZ, and never decide a whole
// solid group for PPMd (the first entry of a group decides its coder).
//
// Within what the decoder's solid stream allows:
//   - The first entry of a group (non-solid) takes PPMd or LZ by the rule.
//   - While a group is PPMd-coded, each solid entry is judged by the same
//     rule between the continued PPMd model and an LZ stream that starts its
//     own history (the decoder holds no LZ tables at that point, so the LZ
//     entry opens with a table header and refers back only into itself).
//   - Once a group has switched to LZ it stays LZ: an LZ entry ends with
//     tables the next solid entry continues with, so a PPMd block header
//     could not follow it.
// The method byte stays 0x30 + level whichever coder is chosen.
//
// Entries are read and packed in pieces (data_source.h), so memory does not
// grow with an entry's size. At level 5 both coders pack the whole entry, LZ
// into the output spool and PPMd into a second spool beside it, and the rule
// keeps one: the choice is the one a whole-entry comparison makes, for the
// price of the smaller output's bytes in a temporary file (a decision on a
// sample would cost no disk but could pick the coder that loses on the whole).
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

  using PackHook::pack;
  bool pack(DataSource& data, bool continueSolid, Spool& out) override;
  // 0x31 to 0x35 by level.
  byte method() const override;
  // The version given to the constructor.
  byte unpackVersion() const override;

  // Level 5 takes PPMd only when it saves at least this share of LZ's size
  // (percent) and at least this many bytes (see above).
  static constexpr int kPpmMinSavingPercent = 25;
  static constexpr size_t kPpmMinSavingBytes = 4096;
  // True when PPMd output of `ppmSize` bytes pays against `lzSize` bytes of
  // LZ: it saves at least `percent` of LZ's size and at least `bytes`.
  static bool ppmPays(uint64 ppmSize, uint64 lzSize, int percent = kPpmMinSavingPercent,
                      uint64 bytes = kPpmMinSavingBytes) {
    return ppmSize + bytes <= lzSize && ppmSize * 100 <= lzSize * uint64(100 - percent);
  }
  // Replaces the rule's two bars (0 and 1: whichever coder is smaller). The
  // encoder fuzzer uses that to reach every switch between the coders with
  // inputs far too small to clear the real bars.
  void setPpmRule(int percent, size_t bytes) {
    ppmPercent = percent;
    ppmBytes = bytes;
  }

  // Which coder packed the last entry.
  enum class Coder { Lz, Ppm };
  Coder lastCoder() const { return last; }

 private:
  // One entry through one coder, read in pieces.
  bool packLz(DataSource& data, bool continueSolid, Spool& out);
  bool packPpm(DataSource& data, bool continueSolid, Spool& out);

  int level;
  int version;
  std::unique_ptr<LzEncoder> encoder;  // created at the first entry
  std::unique_ptr<PpmEncoder> ppm;     // level 5: created at the first entry
  // The coder of the current solid group at level 5; a group that is not
  // open yet has none.
  enum class GroupCoder { None, Ppm, Lz } groupCoder = GroupCoder::None;
  Coder last = Coder::Lz;
  int ppmPercent = kPpmMinSavingPercent;
  size_t ppmBytes = kPpmMinSavingBytes;
};

}  // namespace vekpack
