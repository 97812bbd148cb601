// Processor feature detection for the crypt code (x86 and x86-64 through
// cpuid; other processors use the portable code only).
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
// Enables the cpuid queries; elsewhere every feature stays false.
#define VEK_CRYPT_X86 1
#endif

CryptFeatures detectCryptFeatures() {
  CryptFeatures found;
#ifdef VEK_CRYPT_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Without leaf 1 nothing can be known, so both features stay off.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return found;
  const bool sse2 = (edx & (1u << 26)) != 0;
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  const bool aes = (ecx & (1u << 25)) != 0;
  // The AES intrinsics use SSE2 registers, so both bits must be set.
  found.aesInstructions = sse2 && aes;
  unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  // Leaf 7 is asked only when the processor reports it; otherwise shaExtensions stays false.
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool sha = (ebx & (1u << 29)) != 0;
    found.shaExtensions = sha && ssse3 && sse41;
  }
#endif
  return found;
}

static CryptFeatures& currentFeatures() {
  // Detected once, on the first call, and changed only by setCryptFeatures.
  static CryptFeatures features = detectCryptFeatures();
  return features;
}

const CryptFeatures& cryptFeatures() { return currentFeatures(); }

void setCryptFeatures(const CryptFeatures& wanted) {
  // Detecting again and ANDing keeps a wanted feature off when the processor lacks it.
  const CryptFeatures present = detectCryptFeatures();
  CryptFeatures& current = currentFeatures();
  current.shaExtensions = wanted.shaExtensions && present.shaExtensions;
  current.aesInstructions = wanted.aesInstructions && present.aesInstructions;
}
