// lz_bench: packs a file with the LZ encoder and unpacks it with the
// module's decoder, as separate runs so that run.sh can time each one and
// read its peak memory the same way as for the reference tools.
//
//   lz_bench pack LEVEL INPUT OUTPUT [nox86]
//                                      packs INPUT as one non-solid entry
//                                      (nox86: without the x86 filter)
//   lz_bench pack-vekpack LEVEL INPUT OUTPUT
//                                      packs INPUT as one entry the way
//                                      vekpack does (level 5: the smaller of
//                                      PPMd and LZ; the input is held whole)
//   lz_bench pack-ppm ORDER HEAPMB INPUT OUTPUT
//                                      packs INPUT as one PPMd entry with the
//                                      given model order and heap (MiB)
//   lz_bench unpack INPUT SIZE         decodes SIZE bytes to standard output
//
// Both stream their files in pieces, so the memory of a run is the coder's
// own: for unpack, the decoder's window and input buffer plus stdio buffers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crc32.h"
#include "unpack/unpack_io.h"
#include "unpack/unpacker.h"
#include "vekpack/compress_hook.h"
#include "vekpack/lz/lz_encoder.h"
#include "vekpack/ppm/ppm_encoder.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int pack(int level, const char* inName, const char* outName, bool x86Filter) {
  FILE* in = std::fopen(inName, "rb");
  FILE* out = std::fopen(outName, "wb");
  if (!in || !out) {
    std::fprintf(stderr, "cannot open %s or %s\n", inName, outName);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  vekpack::LzEncoder encoder(level);
  encoder.setX86Filter(x86Filter);
  std::vector<byte> piece(1 << 20), packed;
  uint64 inSize = 0, outSize = 0;
  encoder.beginEntry(false);
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), in)) > 0;) {
    encoder.feed(piece.data(), n);
    inSize += n;
    encoder.takeOutput(packed);
    outSize += std::fwrite(packed.data(), 1, packed.size(), out);
    packed.clear();
  }
  encoder.finishEntry();
  encoder.takeOutput(packed);
  outSize += std::fwrite(packed.data(), 1, packed.size(), out);
  double seconds = secondsSince(start);
  std::fclose(in);
  if (std::fclose(out) != 0) return 1;
  std::printf("%llu %llu %.3f\n", (unsigned long long)inSize, (unsigned long long)outSize, seconds);
  std::fprintf(stderr, "x86 filter on %llu input bytes\n", (unsigned long long)encoder.x86FilteredBytes());
  return 0;
}

// The whole input as one entry through vekpack's own coder choice (at the
// best level: PPMd or LZ, whichever is smaller).
int packAsVekpack(int level, const char* inName, const char* outName) {
  FILE* in = std::fopen(inName, "rb");
  FILE* out = std::fopen(outName, "wb");
  if (!in || !out) {
    std::fprintf(stderr, "cannot open %s or %s\n", inName, outName);
    return 1;
  }
  vekpack::Bytes data;
  std::vector<byte> piece(1 << 20);
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), in)) > 0;)
    data.insert(data.end(), piece.data(), piece.data() + n);
  std::fclose(in);
  auto start = std::chrono::steady_clock::now();
  vekpack::CompressHook hook(level);
  vekpack::Bytes packed = hook.pack(data, false);
  double seconds = secondsSince(start);
  size_t written = std::fwrite(packed.data(), 1, packed.size(), out);
  if (std::fclose(out) != 0 || written != packed.size()) return 1;
  std::printf("%zu %zu %.3f\n", data.size(), packed.size(), seconds);
  return 0;
}

// The whole input as one PPMd entry of the given order and heap.
int packPpm(int order, int heapMb, const char* inName, const char* outName) {
  FILE* in = std::fopen(inName, "rb");
  FILE* out = std::fopen(outName, "wb");
  if (!in || !out) {
    std::fprintf(stderr, "cannot open %s or %s\n", inName, outName);
    return 1;
  }
  std::vector<byte> data, piece(1 << 20);
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), in)) > 0;)
    data.insert(data.end(), piece.data(), piece.data() + n);
  std::fclose(in);
  auto start = std::chrono::steady_clock::now();
  vekpack::PpmEncoder encoder(order, uint32(heapMb));
  std::vector<byte> packed = encoder.encodeEntry(data.data(), data.size(), false);
  double seconds = secondsSince(start);
  size_t written = std::fwrite(packed.data(), 1, packed.size(), out);
  if (std::fclose(out) != 0 || written != packed.size()) return 1;
  std::printf("%zu %zu %.3f heap %u MiB\n", data.size(), packed.size(), seconds, encoder.heapMb());
  return 0;
}

// Packed bytes from a file; output to standard output with its CRC kept.
class FileIO : public UnpackIO {
 public:
  explicit FileIO(FILE* input) : in(input) {}
  int readPacked(byte* buffer, int count) override {
    size_t n = std::fread(buffer, 1, count, in);
    return std::ferror(in) ? -1 : static_cast<int>(n);
  }
  void writeUnpacked(const byte* buffer, size_t count) override {
    crc = crc32(crc, buffer, count);
    written += count;
    std::fwrite(buffer, 1, count, stdout);
  }
  uint32 crc = 0xFFFFFFFF;
  uint64 written = 0;

 private:
  FILE* in;
};

int unpack(const char* inName, long long size) {
  FILE* in = std::fopen(inName, "rb");
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", inName);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  FileIO io(in);
  Unpacker unpacker(io);
  unpacker.init();
  unpacker.setUnpackedSize(size);
  unpacker.unpack(vekpack::LzEncoder::kUnpackVersion, false);
  std::fflush(stdout);
  double seconds = secondsSince(start);
  std::fclose(in);
  std::fprintf(stderr, "%llu %08x %.3f\n", (unsigned long long)io.written, ~io.crc, seconds);
  return io.written == uint64(size) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || (argc == 6 && std::strcmp(argv[5], "nox86") == 0)) && std::strcmp(argv[1], "pack") == 0) {
    return pack(std::atoi(argv[2]), argv[3], argv[4], argc == 5);
  }
  if (argc == 5 && std::strcmp(argv[1], "pack-vekpack") == 0)
    return packAsVekpack(std::atoi(argv[2]), argv[3], argv[4]);
  if (argc == 6 && std::strcmp(argv[1], "pack-ppm") == 0)
    return packPpm(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
  if (argc == 4 && std::strcmp(argv[1], "unpack") == 0) return unpack(argv[2], std::atoll(argv[3]));
  std::fprintf(stderr,
               "usage: lz_bench pack LEVEL INPUT OUTPUT [nox86] | lz_bench pack-vekpack LEVEL INPUT OUTPUT | lz_bench "
               "pack-ppm ORDER HEAPMB INPUT OUTPUT | lz_bench unpack INPUT SIZE\n");
  return 2;
}
