// File: positions, the open-file table, clean-up at a fatal exit, and the
// failure reports with their exit codes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/os.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace {

// The alphabet repeats, so any offset's byte is known: index 90 holds 'a' + 90 % 26, which is 'm'.
std::string bytes(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = char('a' + i % 26);
  return s;
}

class FileTest : public ::testing::Test {
 protected:
  // errorHandler() is shared by all tests, and several of them check its exit code.
  void SetUp() override { errorHandler().resetErrors(); }
  RecordingHooks hooks;
  TempDir dir;
};

TEST_F(FileTest, WriteOfZeroBytesAndReadAtEnd) {
  dir.writeFile("f", "xyz");
  File f;
  ASSERT_TRUE(f.open(dir.name("f").c_str(), nullptr));
  // Writing to a read-only handle would fail and prompt; nothing is written for 0.
  f.write("q", 0);
  EXPECT_TRUE(hooks.retryPrompts.empty());
  char buf[8];
  // Three bytes, then 0 at the end; readByte at the end also gives 0.
  EXPECT_EQ(f.read(buf, 8), 3);
  EXPECT_EQ(f.read(buf, 8), 0);
  EXPECT_EQ(f.readByte(), 0);
}

// The File was never opened: both seeks report success and it stays closed.
TEST_F(FileTest, SeeksOnAClosedFileSucceedAndDoNothing) {
  File f;
  EXPECT_TRUE(f.rawSeek(10, fromStart));
  EXPECT_TRUE(f.seek(-10, fromEnd));
  EXPECT_FALSE(f.isOpen());
}

TEST_F(FileTest, NegativeOffsetsFromEndAndCurrent) {
  dir.writeFile("f", bytes(100));
  File f;
  ASSERT_TRUE(f.open(dir.name("f").c_str(), nullptr));
  EXPECT_TRUE(f.seek(-10, fromEnd));
  EXPECT_EQ(f.tell(), 90);
  // Reading 'm' at 90 moves to 91, so the step back by 5 lands on 86.
  EXPECT_EQ(f.readByte(), byte(bytes(100)[90]));
  EXPECT_TRUE(f.seek(-5, fromCurrent));
  EXPECT_EQ(f.tell(), 86);
  // Before the start: reported by the result, position unchanged.
  EXPECT_FALSE(f.rawSeek(-200, fromEnd));
  EXPECT_EQ(f.tell(), 86);
}

TEST_F(FileTest, PositionsBeyondFourGiB) {
  // Five GiB plus 7 needs 64-bit positions. Seeking there in an empty file and writing one byte
  // makes the length far + 1.
  const int64 far = (int64(5) << 30) + 7;
  File f;
  ASSERT_TRUE(f.create(dir.name("big").c_str(), nullptr));
  ASSERT_TRUE(f.seek(far, fromStart));
  f.write("Z", 1);
  EXPECT_EQ(f.tell(), far + 1);
  EXPECT_EQ(f.length(), far + 1);
  EXPECT_EQ(f.tell(), far + 1);  // length keeps the position
  ASSERT_TRUE(f.seek(-1, fromEnd));
  EXPECT_EQ(f.tell(), far);
  EXPECT_EQ(f.readByte(), 'Z');
  EXPECT_TRUE(f.close());
}

// The position is remembered between calls (tell and a seek to where the
// file is need no system call): every mix of reads, writes, seeks and
// length must still land where the system's own position is.
TEST_F(FileTest, RememberedPositionFollowsEveryCall) {
  File f;
  ASSERT_TRUE(f.createNew(dir.name("pos").c_str(), nullptr));
  EXPECT_EQ(f.tell(), 0);
  f.write("abcdefghij", 10);
  EXPECT_EQ(f.tell(), 10);
  ASSERT_TRUE(f.seek(4, fromStart));
  char buf[8] = {};
  EXPECT_EQ(f.read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "efg");
  // Reading "efg" from 4 already left the position at 7.
  ASSERT_TRUE(f.seek(7, fromStart));  // already there
  EXPECT_EQ(f.read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  EXPECT_EQ(f.length(), 10);
  EXPECT_EQ(f.tell(), 9);
  f.write("XY", 2);  // at 9: overwrites j, extends by one
  EXPECT_EQ(f.tell(), 11);
  ASSERT_TRUE(f.seek(-3, fromCurrent));
  EXPECT_EQ(f.read(buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "iXY");
  EXPECT_EQ(f.read(buf, 8), 0);
  EXPECT_EQ(f.tell(), 11);
  // Preallocation sets the length to 20 and rewinds to 0, whatever the earlier position.
  f.preallocate(20);
  EXPECT_EQ(f.tell(), 0);
  EXPECT_EQ(f.length(), 20);
  EXPECT_TRUE(f.close());
  // Reopened, the position starts unknown and is asked for again.
  ASSERT_TRUE(f.open(dir.name("pos").c_str(), nullptr));
  // Offset 8 holds 'i', and "XY" replaced 'j' at 9, so the three bytes read are "iXY".
  ASSERT_TRUE(f.seek(8, fromStart));
  EXPECT_EQ(f.read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "iXY");
}

// A read buffer changes how often the system is asked, never what a caller
// sees: the same steps on a buffered and an unbuffered copy of a file give
// the same results, and writes land where the file's position says. The
// buffer holds 64 bytes, so reads of 32 and more go around it.
TEST_F(FileTest, ReadBufferGivesTheSameResultsAsDirectReads) {
  enum Op { Read, ReadByte, Seek, Tell, Length, Write, Truncate };
  struct Step {
    Op op;
    int64 value;
    SeekOrigin origin;
  };
  // The buffer holds 64 bytes. Reads of 31 pass through it, while reads of 40 go around it.
  // Writes, a truncate and seeks past the 200-byte end are mixed in.
  const Step steps[] = {
      {Read, 7, fromStart},     {Read, 20, fromStart},   {Tell, 0, fromStart},   {Seek, 3, fromStart},
      {ReadByte, 0, fromStart}, {Seek, 10, fromCurrent}, {Read, 5, fromStart},   {Seek, -9, fromCurrent},
      {Read, 40, fromStart},    {Read, 3, fromStart},    {Length, 0, fromStart}, {Tell, 0, fromStart},
      {Seek, 66, fromStart},    {Read, 31, fromStart},   {Seek, 60, fromStart},  {Read, 10, fromStart},
      {Write, 4, fromStart},    {Read, 6, fromStart},    {Seek, -20, fromEnd},   {Read, 25, fromStart},
      {Read, 5, fromStart},     {Seek, 150, fromStart},  {Read, 2, fromStart},   {Truncate, 0, fromStart},
      {Seek, 100, fromStart},   {Read, 0, fromStart},    {Read, 30, fromStart},  {Write, 3, fromStart},
      {Seek, 0, fromStart},     {Read, 31, fromStart},   {Read, 31, fromStart},  {Tell, 0, fromStart},
  };
  dir.writeFile("plain", bytes(200));
  dir.writeFile("buffered", bytes(200));
  File plain, buffered;
  // Set before open, on only one of two identical files.
  buffered.useReadBuffer(64);
  ASSERT_TRUE(plain.open(dir.name("plain").c_str(), nullptr, true));
  ASSERT_TRUE(buffered.open(dir.name("buffered").c_str(), nullptr, true));
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    switch (step.op) {
      case Read: {
        // Both buffers start as '?', so bytes a read leaves untouched still have to match.
        std::string a(size_t(step.value), '?'), b(size_t(step.value), '?');
        int n = plain.read(a.data(), int(step.value));
        EXPECT_EQ(buffered.read(b.data(), int(step.value)), n);
        EXPECT_EQ(a, b);
        break;
      }
      case ReadByte:
        EXPECT_EQ(buffered.readByte(), plain.readByte());
        break;
      case Seek:
        EXPECT_EQ(buffered.seek(step.value, step.origin), plain.seek(step.value, step.origin));
        break;
      case Tell:
        EXPECT_EQ(buffered.tell(), plain.tell());
        break;
      case Length:
        EXPECT_EQ(buffered.length(), plain.length());
        break;
      case Write: {
        // index was already incremented for the trace, so each Write step writes its own digit,
        // the same into both files.
        std::string text(size_t(step.value), char('0' + index % 10));
        plain.write(text.data(), int(step.value));
        buffered.write(text.data(), int(step.value));
        break;
      }
      case Truncate:
        EXPECT_EQ(buffered.truncate(), plain.truncate());
        break;
    }
    // After every step the positions must agree, not only where a Tell step asks.
    EXPECT_EQ(buffered.tell(), plain.tell());
  }
  EXPECT_TRUE(plain.close());
  EXPECT_TRUE(buffered.close());
  // Equal contents show the buffered file's writes landed at the same offsets.
  EXPECT_EQ(dir.readFile("buffered"), dir.readFile("plain"));
}

// createNew succeeds only where nothing has the name, and then leaves
// whatever is there untouched.
TEST_F(FileTest, CreateNewRefusesATakenName) {
  dir.writeFile("old", "kept");
  File f;
  // Refused: the handle stays closed and the existing text is untouched.
  EXPECT_FALSE(f.createNew(dir.name("old").c_str(), nullptr));
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(dir.readFile("old"), "kept");
  ASSERT_TRUE(f.createNew(dir.name("new").c_str(), nullptr));
  EXPECT_TRUE(f.close());
  File again;
  // Also refused for a name this process created a moment before.
  EXPECT_FALSE(again.createNew(dir.name("new").c_str(), nullptr));
}

TEST_F(FileTest, PreallocateSetsLengthAndRewinds) {
  File f;
  ASSERT_TRUE(f.create(dir.name("pre").c_str(), nullptr));
  f.preallocate(1000);
  EXPECT_EQ(f.length(), 1000);
  EXPECT_EQ(f.tell(), 0);
  f.write("ab", 2);
  // Preallocating 1 after writing 2 bytes cuts the file to 1.
  f.preallocate(1);  // shrinks too
  EXPECT_EQ(f.length(), 1);
  EXPECT_TRUE(f.close());
}

TEST_F(FileTest, DestroyedWhileOpenCreatedFilesGoOthersStay) {
  dir.writeFile("existing", "keep");
  {
    // Both go out of scope while open: the created file is deleted, the opened one is kept.
    File created, opened;
    ASSERT_TRUE(created.create(dir.name("created").c_str(), nullptr));
    ASSERT_TRUE(opened.open(dir.name("existing").c_str(), nullptr));
    EXPECT_TRUE(dir.exists("created"));
  }
  EXPECT_FALSE(dir.exists("created"));
  EXPECT_EQ(dir.readFile("existing"), "keep");
}

TEST_F(FileTest, FailedOpenKeepsTheOldNamesAndReports) {
  dir.writeFile("a", "1");
  File f;
  ASSERT_TRUE(f.open(dir.name("a").c_str(), nullptr));
  ASSERT_TRUE(f.close());
  // The failed open keeps the previous name, and the close count stays at the one earlier close.
  EXPECT_FALSE(f.open(dir.name("missing").c_str(), nullptr));
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(f.getName(), dir.name("a"));
  EXPECT_EQ(f.getCloseCount(), 1u);

  EXPECT_FALSE(f.openOrReport(dir.name("missing").c_str(), nullptr));
  // A failed open report leaves the code Ok, while the failed create right after sets
  // CreateFailed; both still log a message.
  EXPECT_EQ(errorHandler().getExitCode(), Ok);
  EXPECT_FALSE(f.createOrReport(dir.name("no\\such\\folder").c_str(), nullptr));
  EXPECT_EQ(errorHandler().getExitCode(), CreateFailed);
  ASSERT_EQ(hooks.errors.size(), 2u);
  EXPECT_EQ(hooks.errors[0], "Cannot open " + dir.name("missing"));
  EXPECT_EQ(hooks.errors[1], "Cannot create " + dir.name("no\\such\\folder"));
}

TEST_F(FileTest, WideNameOnlyGetsAnAnsiForm) {
  std::u16string wide = dir.wideName(u"caf\u00e9.txt");
  File f;
  ASSERT_TRUE(f.create(nullptr, wide.c_str()));
  f.write("hi", 2);
  EXPECT_TRUE(f.close());
  EXPECT_EQ(std::string(f.getName()), dir.name("caf\xe9.txt"));
  ASSERT_TRUE(f.open(nullptr, wide.c_str()));
  EXPECT_EQ(f.length(), 2);
  EXPECT_TRUE(f.close());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(wide)));
}

TEST_F(FileTest, PositionGuardRestoresUnlessTheFileWasClosed) {
  dir.writeFile("g", bytes(50));
  File f;
  ASSERT_TRUE(f.open(dir.name("g").c_str(), nullptr));
  f.seek(20, fromStart);
  {
    // The guard records position 20 and returns to it when destroyed.
    FilePositionGuard guard(f);
    f.seek(40, fromStart);
  }
  EXPECT_EQ(f.tell(), 20);
  {
    FilePositionGuard guard(f);
    // Once the file has been closed under the guard, it does not restore, so the 5 set after
    // reopening stays.
    f.close();
    ASSERT_TRUE(f.open(dir.name("g").c_str(), nullptr));
    f.seek(5, fromStart);
  }
  EXPECT_EQ(f.tell(), 5);
}

TEST_F(FileTest, ReadFailureWithoutReportsGivesMinusOne) {
  File f;
  // Never opened and with reports off: read and tell give -1, and the write neither prompts nor
  // ends the process. With reports on, the same read is fatal in ReadFailureEndsWithTwo.
  f.setReportErrors(false);
  char buf[4];
  EXPECT_EQ(f.read(buf, 4), -1);
  EXPECT_EQ(f.tell(), -1);
  f.write("abc", 3);  // ignored
  EXPECT_TRUE(hooks.retryPrompts.empty());
}

TEST_F(FileTest, CloseAllDeletesCreatedFilesAndSkipsTheUntracked) {
  dir.writeFile("in", "data");
  File input;
  ASSERT_TRUE(input.open(dir.name("in").c_str(), nullptr));
  // 255 more files fill the table; the next one is not entered.
  std::vector<std::unique_ptr<File>> outputs;
  // The input plus 256 outputs make 257 files; only the input and the first 255 outputs are
  // entered in the table.
  for (int i = 0; i < 256; i++) {
    outputs.push_back(std::make_unique<File>());
    ASSERT_TRUE(outputs.back()->create(dir.name("out" + std::to_string(i)).c_str(), nullptr));
  }
  // closeAll closes every entered file, deleting the created ones and keeping the opened input.
  EXPECT_TRUE(File::closeAll());
  EXPECT_FALSE(input.isOpen());
  EXPECT_TRUE(dir.exists("in"));
  for (int i = 0; i < 255; i++) {
    EXPECT_FALSE(outputs[i]->isOpen());
    EXPECT_FALSE(dir.exists("out" + std::to_string(i))) << i;
  }
  EXPECT_TRUE(outputs[255]->isOpen());
  EXPECT_TRUE(dir.exists("out255"));
  // A normal close of the unentered output keeps its file.
  EXPECT_TRUE(outputs[255]->close());
  EXPECT_TRUE(dir.exists("out255"));
}

// A fatal failure ends the process with its code after deleting the outputs
// still being written and letting the shell finish.
class FileDeathTest : public ::testing::Test {
 protected:
  FileDeathTest() : dir("file-death-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())) {
    errorHandler().resetErrors();
    hooks.printOnFinish = true;
    dir.writeFile("in", "data");
  }
  RecordingHooks hooks;
  TempDir dir;
};

TEST_F(FileDeathTest, CancelledWriteRetryEndsWithFiveAndRemovesTheOutput) {
  auto run = [&] {
    File out, readOnly;
    out.create(dir.name("out").c_str(), nullptr);
    out.write("partial", 7);
    readOnly.open(dir.name("in").c_str(), nullptr);
    // The first prompt is answered retry and the second cancel, so the write fails twice and the
    // process ends with WriteFailed.
    hooks.retryAnswers = {true, false};
    readOnly.write("x", 1);  // a read-only handle cannot be written
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(WriteFailed),
              "finish\nerror: Write error in the file .*in. Probably the disk is full");
  // Checked in the parent after the child exited: the partly written output was deleted.
  EXPECT_FALSE(dir.exists("out"));
  EXPECT_TRUE(dir.exists("in"));
}

TEST_F(FileDeathTest, ReadFailureEndsWithTwo) {
  auto run = [&] {
    File closed;
    char buf[4];
    closed.read(buf, 4);
  };
  // A read on a never-opened File with reports on ends with Fatal.
  EXPECT_EXIT(run(), testing::ExitedWithCode(Fatal), "finish\nerror: Read error in the file");
}

TEST_F(FileDeathTest, SeekFailureEndsWithTwoAndLogsNothing) {
  auto run = [&] {
    File f;
    f.open(dir.name("in").c_str(), nullptr);
    // The seek before the start ends the process with Fatal. The child prints only "finish": no
    // error line, and "not reached" is never printed.
    f.seek(-1, fromStart);
    fprintf(stderr, "not reached\n");
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(Fatal), "^finish\n$");
}

}  // namespace
