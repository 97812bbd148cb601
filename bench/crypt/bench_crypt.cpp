// Crypt benchmark: the password key derivation against the same iteration
// loop on OpenSSL's SHA-1, and AES-128-CBC decryption throughput against
// OpenSSL's EVP decryption. Prints both figures and their ratio side by side,
// for the code paths in use (processor extensions where present) or, with
// --portable, for the portable code (for information).
//
// Targets: derivation time at most 1.5x OpenSSL's; AES throughput at least
// 0.5x OpenSSL's. The exit code is 0 when the default paths meet both.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypt/cpu_features.h"
#include "crypt/decryptor.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Median times of f and g, run alternately so that load from other processes
// on the machine falls on both alike.
template <class F, class G>
void pairedMedians(int runs, F&& f, G&& g, double* fSeconds, double* gSeconds) {
  std::vector<double> a, b;
  for (int i = 0; i < runs; i++) {
    auto start = Clock::now();
    f();
    a.push_back(secondsSince(start));
    start = Clock::now();
    g();
    b.push_back(secondsSince(start));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  *fSeconds = a[a.size() / 2];
  *gSeconds = b[b.size() / 2];
}

// The derivation loop of crypt/decryptor.cpp (keepInput true, so the input
// never changes) on OpenSSL's SHA-1.
void deriveWithOpenSsl(const char* password, const unsigned char salt[8], unsigned char key[16], unsigned char iv[16]) {
  unsigned char input[2 * 128 + 8];
  size_t length = 0;
  for (const char* p = password; *p; p++) {
    input[length++] = static_cast<unsigned char>(*p);  // ASCII passwords: UTF-16LE is the byte and a zero
    input[length++] = 0;
  }
  memcpy(input + length, salt, 8);
  length += 8;
  SHA_CTX context;
  SHA1_Init(&context);
  for (unsigned i = 0; i < 0x40000; i++) {
    SHA1_Update(&context, input, length);
    unsigned char counter[3] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                static_cast<unsigned char>(i >> 16)};
    SHA1_Update(&context, counter, 3);
    if (i % 0x4000 == 0) {
      SHA_CTX copy = context;
      unsigned char digest[20];
      SHA1_Final(digest, &copy);
      iv[i / 0x4000] = digest[19];
    }
  }
  unsigned char digest[20];
  SHA1_Final(digest, &context);
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) key[4 * i + j] = digest[4 * i + 3 - j];
  }
}

bool allOk = true;

void printRow(const char* what, const char* unit, double ours, double theirs, double ratio, const char* target, bool ok,
              bool counts) {
  printf("%-56s %10.2f %10.2f %8.2fx   %-8s %s\n", what, ours, theirs, ratio, target,
         counts ? (ok ? "ok" : "MISSED") : "(info)");
  if (counts && !ok) allOk = false;
  (void)unit;
}

void benchDerivation(const char* label, const char* password, bool counts) {
  const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  byte ourKey[16], ourIv[16];
  unsigned char sslKey[16], sslIv[16];
  const int runs = 15;
  double ours, theirs, inPlace, theirsAgain;
  pairedMedians(
      runs, [&] { deriveKeyUncached(password, salt, true, ourKey, ourIv); },
      [&] { deriveWithOpenSsl(password, salt, sslKey, sslIv); }, &ours, &theirs);
  if (memcmp(ourKey, sslKey, 16) != 0 || memcmp(ourIv, sslIv, 16) != 0) {
    printf("%s: derived keys differ from the OpenSSL loop\n", label);
    allOk = false;
  }
  pairedMedians(
      runs, [&] { deriveKeyUncached(password, salt, false, ourKey, ourIv); },
      [&] { deriveWithOpenSsl(password, salt, sslKey, sslIv); }, &inPlace, &theirsAgain);
  double ratio = ours / theirs;
  char what[128];
  snprintf(what, sizeof(what), "derivation ms, %s", label);
  printRow(what, "ms", ours * 1e3, theirs * 1e3, ratio, "<= 1.5x", ratio <= 1.5, counts);
  snprintf(what, sizeof(what), "derivation ms, %s, in-place variant", label);
  ratio = inPlace / theirsAgain;
  printRow(what, "ms", inPlace * 1e3, theirsAgain * 1e3, ratio, "<= 1.5x", ratio <= 1.5, counts);
}

void benchAes(bool counts) {
  const size_t size = 8 << 20;
  std::vector<byte> data(size), work(size);
  for (size_t i = 0; i < size; i++) data[i] = byte(i * 131 + (i >> 9));
  const byte salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  byte key[16], iv[16];
  deriveKey("benchmark", salt, true, key, iv);

  // Timed runs decrypt the same buffer in place again and again: the content
  // does not change the work, and no copy is timed.
  const int runs = 9;
  Decryptor decryptor;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  auto openSslDecrypt = [&](byte* buffer) {
    int outLength = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, buffer, &outLength, buffer, int(size));
  };
  work = data;
  double ours, theirs;
  pairedMedians(
      runs,
      [&] {
        decryptor.setKey("benchmark", salt, true, false);  // a cache hit: restarts the chain
        decryptor.decryptBlocks(work.data(), int(size));
      },
      [&] { openSslDecrypt(work.data()); }, &ours, &theirs);

  std::vector<byte> ourPlain = data;
  decryptor.setKey("benchmark", salt, true, false);
  decryptor.decryptBlocks(ourPlain.data(), int(size));
  work = data;
  openSslDecrypt(work.data());
  EVP_CIPHER_CTX_free(ctx);
  if (ourPlain != work) {
    printf("AES: plaintext differs from OpenSSL's\n");
    allOk = false;
  }
  const double mib = double(size) / (1 << 20);
  double ratio = (mib / ours) / (mib / theirs);
  printRow("AES-128-CBC decryption MiB/s", "MiB/s", mib / ours, mib / theirs, ratio, ">= 0.5x", ratio >= 0.5, counts);
}

void runAll(bool counts) {
  benchDerivation("8-char password + salt", "password", counts);
  benchDerivation("40-char password + salt", "Correct horse battery staple, 40 chars!!", counts);
  benchAes(counts);
}

}  // namespace

int main(int argc, char** argv) {
  // --portable: our portable code; run it with OPENSSL_ia32cap masking the
  // SHA and AES extensions (run.sh does) to compare like with like.
  const bool portable = argc > 1 && strcmp(argv[1], "--portable") == 0;
  const CryptFeatures present = detectCryptFeatures();
  printf("processor: SHA extensions %s, AES instructions %s\n", present.shaExtensions ? "yes" : "no",
         present.aesInstructions ? "yes" : "no");
  if (portable) setCryptFeatures(CryptFeatures{});
  const char* env = getenv("OPENSSL_ia32cap");
  printf("ours: %s code; OpenSSL: %s\n", portable ? "portable" : "default",
         env ? "with OPENSSL_ia32cap masking" : "default");
  printf("%-56s %10s %10s %9s   %-8s\n", "", "ours", "OpenSSL", "ratio", "target");
  runAll(!portable);
  if (portable) return allOk ? 0 : 1;
  printf("%s\n", allOk ? "targets met" : "targets MISSED");
  return allOk ? 0 : 1;
}
