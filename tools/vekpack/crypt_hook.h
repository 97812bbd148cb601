// PasswordCrypt: the builder's CryptHook for a password, on top of the
// encryption side of tools/vekpack/crypt. Salts come from the operating
// system's random source.
#pragma once

#include <string>

#include "vekpack/builder.h"

namespace vekpack {

class PasswordCrypt : public CryptHook {
 public:
  explicit PasswordCrypt(const std::string& secret) : password(secret) {}
  // False when the random source failed for any salt drawn so far.
  bool ok() const { return saltsOk; }

  void newSalt(byte salt[8]) override;
  void encrypt(Bytes& bytes, const byte* salt, bool keepInput) override;
  // Encrypts in pieces, the CBC chain carried from one to the next.
  bool encrypt(DataSource& in, Spool& out, const byte* salt, bool keepInput) override;

 private:
  std::string password;
  bool saltsOk = true;
};

}  // namespace vekpack
