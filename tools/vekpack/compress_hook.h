// CompressHook: connects the archive builder to the method 2.9 LZ encoder.
// Level 0 stores; 1 to 5 compress from fast to best; -1 is the default
// level. Entries of a solid archive continue the encoder's state.
#pragma once

#include <memory>

#include "vekpack/builder.h"

namespace vekpack {

class LzEncoder;

class CompressHook : public PackHook {
 public:
  // unpackVersion: 29 or 36, both read by the method 2.9 decoder.
  explicit CompressHook(int level, int unpackVersion = 29);
  ~CompressHook() override;
  CompressHook(const CompressHook&) = delete;
  CompressHook& operator=(const CompressHook&) = delete;

  // False when entries are to be stored (level 0).
  bool available() const { return level != 0; }

  Bytes pack(const Bytes& data, bool continueSolid) override;
  // 0x31 to 0x35 by level.
  byte method() const override;
  // The version given to the constructor.
  byte unpackVersion() const override;

 private:
  int level;
  int version;
  std::unique_ptr<LzEncoder> encoder;  // created at the first entry
};

}  // namespace vekpack
