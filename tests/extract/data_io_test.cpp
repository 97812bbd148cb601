// The data pipeline on a real archive file: bounded packed reads, the
// decrypted block rounding, output to memory and test mode, copyStored.
#include <cstring>

#include "archive/archive.h"
#include "extract/data_io.h"
#include "extract_fixture.h"
#include "platform/crc32.h"

using vekpack::ArchiveBuilder;
using vekpack::Bytes;
using vekpack::Entry;

namespace {

Bytes pattern(size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; i++) data[i] = byte(i * 7 + i / 251);
  return data;
}

uint32 crcOf(const Bytes& data) { return crc32(0xFFFFFFFF, data.data(), data.size()); }

class DataIOTest : public ExtractTest {
 protected:
  // Opens an archive holding one stored entry and positions it at the data.
  void openEntry(const Entry& entry) {
    ArchiveBuilder b;
    b.addFile(entry);
    b.addEnd();
    std::string path = writeArchive(b.toBytes());
    ASSERT_TRUE(archive.open(path.c_str(), nullptr));
    ASSERT_TRUE(archive.isArchive(false));
    ASSERT_GT(archive.readHeader(), 0u);
    ASSERT_EQ(archive.currentType, FileBlock);
    io.setFiles(&archive, nullptr);
    io.packedLeft = archive.fileHeader.fullPackSize;
    io.archiveSize = uint64(archive.length());
  }

  Archive archive;
  DataIO io;
};

}  // namespace

TEST_F(DataIOTest, CopyStoredReadsWholeBuffersAndKeepsCrc) {
  Bytes data = pattern(100000);
  Entry e;
  e.name = "a.bin";
  e.data = data;
  openEntry(e);
  Bytes output(100000);
  io.setWriteToMemory(output.data(), uint32(output.size()));
  io.copyStored(int64(data.size()));

  EXPECT_EQ(output, data);
  EXPECT_EQ(io.unpackedCrc, crcOf(data));
  EXPECT_EQ(io.unpackedWritten, 100000u);
  EXPECT_EQ(io.packedLeft, 0u);
  // One progress report per read: 65536 bytes, then 34464, then the empty one.
  ASSERT_EQ(hooks.progress.size(), 3u);
  EXPECT_EQ(hooks.progress[1].archiveDone - hooks.progress[0].archiveDone, 34464u);
  EXPECT_EQ(hooks.progress[0].archiveDone, archive.currentBlockPos + 65536);
}

TEST_F(DataIOTest, ReadsStopAtThePackedSize) {
  Entry e;
  e.name = "a.bin";
  e.data = pattern(10);
  openEntry(e);
  byte buffer[0x8000];
  EXPECT_EQ(io.readPacked(buffer, 0x8000), 10);
  EXPECT_EQ(io.packedLeft, 0u);
  EXPECT_EQ(0, memcmp(buffer, e.data.data(), 10));
  EXPECT_EQ(io.readPacked(buffer, 0x8000), 0);
}

TEST_F(DataIOTest, DecryptedReadIsRaisedToWholeBlocks) {
  Entry e;
  e.name = "a.bin";
  e.data = pattern(10);
  openEntry(e);
  io.setDecryption(29, "pw", nullptr, false);
  byte buffer[32];
  memset(buffer, 0xEE, sizeof(buffer));
  EXPECT_EQ(io.readPacked(buffer, 32), 16);
  // Beyond the first block nothing was touched.
  for (int i = 16; i < 32; i++) EXPECT_EQ(buffer[i], 0xEE);
  // A caller asking for fewer bytes than a block never gets more than it asked.
  DataIO other;
  archive.seek(int64(archive.nextBlockPos - archive.fileHeader.fullPackSize), fromStart);
  other.setFiles(&archive, nullptr);
  other.packedLeft = 10;
  other.setDecryption(29, "pw", nullptr, false);
  byte small[12];
  EXPECT_EQ(other.readPacked(small, 12), 10);
}

TEST_F(DataIOTest, TestModeCountsWithoutWriting) {
  Bytes data = pattern(5000);
  for (bool skipCrc : {false, true}) {
    DataIO sink;
    sink.testMode = true;
    sink.skipUnpackedCrc = skipCrc;
    sink.writeUnpacked(data.data(), data.size());
    EXPECT_EQ(sink.unpackedWritten, 5000u);
    EXPECT_EQ(sink.unpackedCrc, skipCrc ? 0xFFFFFFFFu : crcOf(data));
  }
}

TEST_F(DataIOTest, MemoryOutputDropsWritesThatDoNotFit) {
  Bytes buffer(100, 0);
  DataIO sink;
  sink.setWriteToMemory(buffer.data(), 100);
  Bytes data = pattern(101);
  sink.writeUnpacked(data.data(), 101);
  EXPECT_EQ(buffer, Bytes(100, 0));
  sink.writeUnpacked(data.data(), 100);
  EXPECT_EQ(buffer, Bytes(data.begin(), data.begin() + 100));
  EXPECT_EQ(sink.memoryLeft, 0u);
}
