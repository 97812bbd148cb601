// PasswordCrypt: AES-128 CBC with the password's derived key, padded to 16.
#include "vekpack/crypt_hook.h"

#include <algorithm>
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

bool PasswordCrypt::encrypt(DataSource& in, Spool& out, const byte* salt, bool keepInput) {
  Encryptor encryptor;
  encryptor.setKey(password.c_str(), salt, keepInput ? 36 : 29);
  // Every piece but the last is a multiple of 16 bytes, as the chain needs.
  constexpr size_t kPiece = 1 << 16;
  Bytes piece;
  for (uint64 at = 0; at < in.size();) {
    size_t n = static_cast<size_t>(std::min<uint64>(in.size() - at, kPiece));
    piece.assign(Encryptor::paddedSize(n), 0);
    if (!in.readAt(at, piece.data(), n)) return false;
    encryptor.encrypt(piece.data(), n);
    out.append(piece);
    at += n;
  }
  return true;
}

}  // namespace vekpack
