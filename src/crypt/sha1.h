// Sha1: the SHA-1 hash (FIPS 180), used by the password key derivation.
//
// The hash values are the standard ones. What is not standard is what the
// block transform may leave behind in the caller's data: with keepInput
// false, every whole 64-byte block that update() hashes directly where it
// lies in the caller's buffer is overwritten with the last sixteen words of
// the message schedule, W(64)..W(79), each stored least significant byte
// first. The key derivation hashes the same buffer again and again, so for
// long passwords this in-place behaviour is part of the derived key and must
// be kept exactly. With keepInput true the caller's bytes are never changed.
//
// A context is a plain value: copying it and finishing the copy leaves the
// original usable. update() and the transform never allocate.
#pragma once

#include "platform/defs.h"

class Sha1 {
 public:
  static constexpr int kBlockSize = 64;
  static constexpr int kDigestWords = 5;

  Sha1() { init(); }

  // Starts a new message.
  void init();

  // Adds length bytes of data to the message. With keepInput false, whole
  // blocks hashed in place in data are overwritten (see above).
  void update(byte* data, size_t length, bool keepInput);
  // The same for data that must not change.
  void update(const byte* data, size_t length);

  // Pads the message, returns H0..H4 as integers and clears the context.
  // keepInput is accepted for symmetry with update(); the padding passes
  // through the context's own buffer only, so it changes nothing outside.
  void finish(uint32 digest[kDigestWords], bool keepInput = true);

  // The digest as the usual 20-byte string (each word most significant byte first).
  static void digestBytes(const uint32 digest[kDigestWords], byte out[20]);

 private:
  uint32 state[5];
  uint64 bitCount;          // message length in bits so far
  byte buffer[kBlockSize];  // bytes not yet hashed: (bitCount / 8) % 64 of them
};
