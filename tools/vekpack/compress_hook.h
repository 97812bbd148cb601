// CompressHook: connects the archive builder to the method 2.9 LZ encoder.
// Level 0 stores; 1 to 5 compress from fast to best; -1 is the default
// level. Entries of a solid archive continue the encoder's state.
#pragma once

#include "vekpack/builder.h"

namespace vekpack {

class CompressHook : public PackHook {
 public:
  explicit CompressHook(int level);
  ~CompressHook() override;
  CompressHook(const CompressHook&) = delete;
  CompressHook& operator=(const CompressHook&) = delete;

  // False when entries are to be stored.
  bool available() const;

  Bytes pack(const Bytes& data, bool continueSolid) override;
  byte method() const override;
  byte unpackVersion() const override { return 29; }

 private:
  int level;
};

}  // namespace vekpack
