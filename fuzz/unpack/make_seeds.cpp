// Remakes fuzz/unpack/seeds: small packed streams in the target's input
// layout (fuzz_unpack.cpp), made by vekpack's encoders at several levels,
// with the x86 filter, with the context-model coder, as a solid group, and
// with a filter program the machine interprets.
//   bash scripts/build.sh native make_unpack_seeds
//   build/native/fuzz/make_unpack_seeds fuzz/unpack/seeds
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/unpack/lz_stream_writer.h"
#include "../../tests/unpack/vm_code_writer.h"
#include "vekpack/lz/lz_encoder.h"
#include "vekpack/ppm/ppm_encoder.h"

namespace {

using Bytes = std::vector<byte>;

struct Entry {
  Bytes packed;
  size_t size;
};

// Byte 0: the entry count and 0x20 for reads in pieces; four bytes of unpacked
// size per entry; the packed data, each entry padded to the same share.
void writeSeed(const std::string& folder, const std::string& name, const std::vector<Entry>& entries,
               bool pieces = false) {
  Bytes seed;
  // The count is byte 0 modulo 3, the flags its bits 0x10 (version 36) and 0x20.
  int select = pieces ? 0x20 : 0;
  while (size_t(select % 3) != entries.size() - 1) select += 0x40;
  seed.push_back(byte(select));
  size_t share = 0;
  for (const Entry& e : entries) {
    for (int i = 0; i < 4; i++) seed.push_back(byte(e.size >> (8 * i)));
    if (e.packed.size() > share) share = e.packed.size();
  }
  for (const Entry& e : entries) {
    Bytes p = e.packed;
    p.resize(share, 0);
    seed.insert(seed.end(), p.begin(), p.end());
  }
  std::ofstream(folder + "/" + name + ".bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
  printf("%s.bin: %zu bytes\n", name.c_str(), seed.size());
}

Bytes text(size_t n, uint32 seed) {
  const char* words[] = {"the ", "setup ", "folder ", "of ", "archive ", "entry ", "window ", "\r\n"};
  Bytes out;
  while (out.size() < n) {
    seed = seed * 1103515245u + 12345u;
    for (const char* c = words[(seed >> 16) % 8]; *c != 0 && out.size() < n; c++) out.push_back(byte(*c));
  }
  return out;
}

// Looks like machine code: a near call every few bytes.
Bytes code(size_t n) {
  Bytes out;
  uint32 seed = 7;
  while (out.size() + 5 <= n) {
    seed = seed * 1103515245u + 12345u;
    out.push_back(0xE8);
    uint32 target = (seed >> 8) % 4096;
    for (int i = 0; i < 4; i++) out.push_back(byte(target >> (8 * i)));
    for (int k = 0; k < 3; k++) out.push_back(byte(0x40 + (seed >> (k * 5)) % 16));
  }
  out.resize(n, 0x90);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_unpack_seeds FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  Bytes t = text(1500, 1);
  Bytes x = code(2048);
  for (int level : {1, 3, 5}) {
    vekpack::LzEncoder lz(level);
    writeSeed(folder, "lz-level" + std::to_string(level), {{lz.encodeEntry(t.data(), t.size(), false), t.size()}});
  }
  {
    vekpack::LzEncoder lz(3);
    writeSeed(folder, "lz-x86", {{lz.encodeEntry(x.data(), x.size(), false), x.size()}});
  }
  {
    vekpack::LzEncoder lz(3);
    Bytes a = text(700, 2), b = text(600, 3);
    Entry ea{lz.encodeEntry(a.data(), a.size(), false), a.size()};
    Entry eb{lz.encodeEntry(x.data(), x.size(), true), x.size()};
    Entry ec{lz.encodeEntry(b.data(), b.size(), true), b.size()};
    writeSeed(folder, "lz-solid", {ea, eb, ec});
    writeSeed(folder, "lz-solid-pieces", {ea, eb, ec}, true);
  }
  {
    vekpack::PpmEncoder ppm(6, 1);
    Bytes a = text(900, 4);
    Entry ea{ppm.encodeEntry(t.data(), t.size(), false), t.size()};
    Entry eb{ppm.encodeEntry(a.data(), a.size(), true), a.size()};
    writeSeed(folder, "ppm", {ea});
    writeSeed(folder, "ppm-solid", {ea, eb});
  }
  {
    // A filter program for the machine to interpret: it adds the block's
    // first byte to every byte, over two blocks by two records.
    using namespace unpack_test;
    VmCode c;
    c.op(vm::Movzx, {R(2), M(0)})
        .op(vm::Mov, {R(1), I(1)})
        .op(vm::Cmp, {R(1), R(4)})
        .op(vm::Jae, {I(256 + 7)})
        .opb(vm::Add, {MR(1), R(2)})
        .op(vm::Inc, {R(1)})
        .op(vm::Jmp, {I(256 + 2)});
    LzStreamWriter w;
    w.header();
    FilterRecord first;
    first.index = 0;
    first.length = 64;
    first.code = c.bytes();
    putFilterRecord(w, first.bytes());
    w.noise(64, 5);
    FilterRecord again;
    again.data = {1, 2, 3, 4};
    putFilterRecord(w, again.bytes());
    w.fill(64, 3);
    w.literals("tail");
    w.endEntry(true);
    writeSeed(folder, "vm-filter", {{w.takeEntry(), w.expected.size()}});
  }
  return 0;
}
