// Replays saved inputs through a fuzz target without libFuzzer, so that the
// seeds and the inputs of past findings run as plain tests in every build
// (under the sanitizers of the native build).
//
//   fuzz_<name>_replay FILE|FOLDER...
//
// Every file named, and every regular file in every folder named (not
// recursing), is fed to LLVMFuzzerTestOneInput once, folders in name order.
// A name that does not exist is passed over: a target need not have saved
// findings yet. A finding ends the program through the sanitizer or abort.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

static bool replay(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so that ASan sees any read past it.
  uint8_t* copy = new uint8_t[data.size() ? data.size() : 1];
  std::copy(data.begin(), data.end(), copy);
  LLVMFuzzerTestOneInput(copy, data.size());
  delete[] copy;
  return true;
}

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  bool ok = true;
  for (int i = 1; i < argc; i++) {
    fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(arg, ec)) {
        if (e.is_regular_file(ec)) files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        printf("%s\n", f.c_str());
        fflush(stdout);
        ok = replay(f) && ok;
        count++;
      }
    } else if (fs::exists(arg, ec)) {
      printf("%s\n", arg.c_str());
      fflush(stdout);
      ok = replay(arg) && ok;
      count++;
    }
  }
  printf("replayed %d inputs\n", count);
  return ok ? 0 : 1;
}
