// PasswordCrypt: AES-128 CBC with the password's derived key, padded to 16.
#include "vekpack/crypt_hook.h"

#include <cstring>

#include "vekpack/crypt/encryptor.h"

namespace vekpack {

void PasswordCrypt::newSalt(byte salt[8]) {
  if (!makeSalt(salt)) {
    saltsOk = false;
    std::memset(salt, 0, 8);
  }
}

void PasswordCrypt::encrypt(Bytes& bytes, const byte* salt, bool keepInput) {
  Encryptor encryptor;
  // Versions 36 and above select the derivation that keeps its input.
  encryptor.setKey(password.c_str(), salt, keepInput ? 36 : 29);
  size_t length = bytes.size();
  bytes.resize(Encryptor::paddedSize(length), 0);
  encryptor.encrypt(bytes.data(), length);
}

}  // namespace vekpack
