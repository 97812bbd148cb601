// Runs that end early: a disk that fills up, and a user break while a file is
// being written. Both must remove the partly written output.
#include <cstdio>
#include <cstdlib>

#include "extract_fixture.h"

using vekpack::ArchiveBuilder;
using vekpack::bytesOf;
using Tree = std::map<std::string, std::string>;

namespace {

// Says on standard error what the user was asked, for the death tests.
class TellingHooks : public RecordingHooks {
 public:
  bool askRetry(const char* text, const char* caption) override {
    fprintf(stderr, "asked: %s [%s]\n", text, caption);
    return RecordingHooks::askRetry(text, caption);
  }
  // Requests a break once `breakAfterPolls` polls have happened.
  void poll() override {
    if (breakAfterPolls > 0 && pollCount + 1 >= breakAfterPolls) breakRequested = true;
    RecordingHooks::poll();
  }
  int breakAfterPolls = 0;
};

// A small tmpfs, mounted for the test's lifetime where the system allows it.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : path(where) {
    fs::create_directories(path);
    std::string cmd = "mount -t tmpfs -o size=64k tmpfs '" + path.string() + "' >/dev/null 2>&1";
    mounted = std::system(cmd.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) std::system(("umount '" + path.string() + "'").c_str());
  }
  fs::path path;
  bool mounted;
};

std::string bigData(size_t size) {
  std::string data(size, 0);
  for (size_t i = 0; i < size; i++) data[i] = char('a' + i % 23);
  return data;
}

}  // namespace

TEST_F(ExtractTest, FullDiskAsksRetryAndCancelRemovesPartialFile) {
  SmallDisk disk(scratch / "small");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here";
  ArchiveBuilder b;
  b.addFile("big.bin", bytesOf(bigData(200000)));
  b.addEnd();
  std::string archive = writeArchive(b.toBytes());
  std::string dest = disk.path.string() + "/";

  EXPECT_EXIT(
      {
        TellingHooks telling;
        telling.retryAnswers = {true};  // Retry once, then Cancel
        extract(archive, [&](ExtractOptions& o) { strcpy(o.destinationPath, dest.c_str()); });
      },
      ::testing::ExitedWithCode(5),
      "asked: Write error in the file .*big.bin. Probably the disk is full \\[Error\\]\n"
      "asked: Write error in the file .*big.bin. Probably the disk is full \\[Error\\]");
  EXPECT_TRUE(fs::is_empty(disk.path));
}

TEST_F(ExtractTest, UserBreakEndsWith255AndRemovesFileBeingWritten) {
  ArchiveBuilder b;
  b.addFile("first.txt", bytesOf("done before the break"));
  b.addFile("second.bin", bytesOf(bigData(1 << 20)));
  b.addFile("third.txt", bytesOf("never reached"));
  b.addEnd();
  std::string archive = writeArchive(b.toBytes());

  EXPECT_EXIT(
      {
        TellingHooks telling;
        telling.breakAfterPolls = 8;
        extract(archive);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(tree(out), (Tree{{"first.txt", "done before the break"}}));
}
