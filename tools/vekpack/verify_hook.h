// VerifyHook: decodes every entry vekpack packs with the module's own decoder
// and compares the result with the entry's bytes, before the archive is
// finished. An encoder fault then stops the build instead of shipping an
// installer that fails with a CRC error on the user's machine.
//
// It sits between the archive builder and the real pack hook and keeps one
// decoder for the whole run, fed with the entries in order and with the
// same solid flags the archive gets, exactly as extraction will read them:
// a solid group is checked as the one stream it is. The comparison runs as
// the decoder writes, against the entry's bytes read again from their source
// piece by piece, so neither the entry nor its decoded form is held whole.
//
// What it checks is the packed stream before encryption; entries the builder
// stores instead (when packing does not pay) were checked too, harmlessly.
#pragma once

#include <functional>
#include <memory>

#include "vekpack/builder.h"

namespace vekpack {

class VerifyHook : public PackHook {
 public:
  // inner: the hook that packs (not owned). check false: pass the entries
  // through unchecked (the damage seam still applies).
  explicit VerifyHook(PackHook& inner, bool check = true);
  ~VerifyHook() override;
  VerifyHook(const VerifyHook&) = delete;
  VerifyHook& operator=(const VerifyHook&) = delete;

  using PackHook::pack;
  bool pack(DataSource& data, bool continueSolid, Spool& out) override;
  byte method() const override { return inner.method(); }
  byte unpackVersion() const override { return inner.unpackVersion(); }

  // False once an entry did not decode to its bytes; stays false.
  bool ok() const { return !mismatch; }
  // The first differing byte of the last entry that failed (its size when
  // the output was short).
  uint64 mismatchOffset() const { return badOffset; }
  // Whether that entry's source no longer reads as the bytes the encoder
  // was given (another CRC when read once more after the mismatch): a file
  // changed while it was packed, not an encoder fault.
  bool sourceChanged() const { return changed; }

  // Test seam: called with each packed entry before it is checked, to show
  // that a damaged stream is caught (and, unchecked, that it would ship).
  // Only entries whose packed bytes are still in memory pass through it.
  std::function<void(Bytes&)> damage;

 private:
  class CompareIO;
  PackHook& inner;
  bool check;
  std::unique_ptr<CompareIO> io;
  bool mismatch = false;
  uint64 badOffset = 0;
  bool changed = false;
};

}  // namespace vekpack
