// Which processor extensions the crypt code uses: the SHA extensions for the
// SHA-1 block transform and the AES instructions for AES-128 decryption.
// They are detected once with cpuid; each accelerated path gives exactly the
// result of the portable one. Tests switch the extensions off to run the
// portable code on a machine that has them.
#pragma once

struct CryptFeatures {
  bool shaExtensions = false;    // SHA1RNDS4 and friends, with SSSE3 and SSE4.1
  bool aesInstructions = false;  // AESDEC and friends, with SSE2
};

// What the processor offers.
CryptFeatures detectCryptFeatures();

// What the crypt code uses now; starts as detectCryptFeatures().
const CryptFeatures& cryptFeatures();

// Chooses the code paths. A feature the processor lacks stays off.
void setCryptFeatures(const CryptFeatures& wanted);
