// Shared pieces of the archive reader tests: archives built with vekpack's
// ArchiveBuilder are written to a private temporary folder and opened there,
// with recording hooks installed and the exit code reset.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive.h"
#include "extract/data_io.h"
#include "platform/error_handler.h"
#include "support/recording_hooks.h"
#include "unpack/unpacker.h"
#include "vekpack/builder.h"

using vekpack::ArchiveBuilder;
using vekpack::Bytes;
using vekpack::bytesOf;
using vekpack::Entry;
using vekpack::HeaderFaults;

// Unpacks entries the way the extraction does, into memory: stored data is
// copied, compressed data decoded (one decoder for all entries, so solid
// entries continue the previous ones), encrypted data decrypted with
// `password`. The result is empty when the CRC does not match.
class EntryReader {
 public:
  explicit EntryReader(const char* entryPassword = "") : password(entryPassword), unpacker(io) { unpacker.init(); }

  // The entry just read by `a` (its file position at the entry's data).
  bool read(Archive& a, Bytes& out) {
    const FileHeader& h = a.fileHeader;
    out.assign(static_cast<size_t>(h.fullUnpackedSize), 0);
    io.reset();
    io.unpackedWritten = 0;
    io.packedRead = 0;
    io.unpackedCrc = io.packedCrc = 0xFFFFFFFF;
    io.setWriteToMemory(out.data(), static_cast<uint32>(out.size()));
    if (h.flags & FileEncrypted)
      io.setDecryption(h.unpackVersion, password, (h.flags & FileSalt) ? h.salt : nullptr, h.unpackVersion >= 36);
    io.packedLeft = h.fullPackSize;
    io.setFiles(&a, nullptr);
    if (h.method == 0x30) {
      io.copyStored(static_cast<int64>(h.fullUnpackedSize));
    } else {
      unpacker.setUnpackedSize(static_cast<int64>(h.fullUnpackedSize));
      unpacker.unpack(h.unpackVersion, (h.flags & FileSolid) != 0);
    }
    return ~io.unpackedCrc == h.fileCrc && io.unpackedWritten == h.fullUnpackedSize;
  }

 private:
  const char* password;
  DataIO io;
  Unpacker unpacker;
};

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errorHandler().resetErrors();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("vekarchive_") + info->test_suite_name() + "_" + info->name();
    for (char& c : leaf)
      if (c == '/') c = '_';
    dir = std::filesystem::temp_directory_path() / leaf;
    removeTree();
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { removeTree(); }

  // Read-only files cannot be deleted on Windows: make them writable first.
  void removeTree() {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                   ec);
    std::filesystem::remove_all(dir, ec);
  }

  // Writes `bytes` to a file of the temporary folder and returns its path.
  std::string writeFile(const Bytes& bytes, const std::string& name = "test.vek") {
    std::filesystem::path p = dir / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  // Opens `bytes` as a file (no archive checks).
  void openPlain(Archive& a, const Bytes& bytes) {
    std::string path = writeFile(bytes);
    ASSERT_TRUE(a.open(path.c_str(), nullptr));
  }

  int exitCode() { return errorHandler().getExitCode(); }

  RecordingHooks hooks;
  std::filesystem::path dir;
};
