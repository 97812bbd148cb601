// Runs that end early: the system failing under the run (a disk that fills
// up, a file it will not create, memory that runs out) and a user break while
// a file is being written. Each must end with its exit code, say why, and
// remove the partly written output. The system's failures are the OS seam's
// faults (os/os_faults.h), so they are met alike on every system.
#include <cstdio>
#include <cstdlib>

#include "extract_fixture.h"
#include "os/os.h"
#include "os/os_faults.h"
#include "vekpack/compress_hook.h"

using vekpack::ArchiveBuilder;
using vekpack::bytesOf;
using Tree = std::map<std::string, std::string>;

namespace {

// Says on standard error what the user was asked and, at the end, what was
// logged, for the death tests.
class TellingHooks : public RecordingHooks {
 public:
  TellingHooks() { printOnFinish = true; }
  bool askRetry(const char* text, const char* caption) override {
    fprintf(stderr, "asked: %s [%s]\n", text, caption);
    // Retry after space was made: the fault is gone.
    if (freeSpaceOnRetry) os::clearFaults();
    return RecordingHooks::askRetry(text, caption);
  }
  // Arms `fault` when the entry `faultAt` starts.
  bool reportEntry(const char* name, bool skipping) override {
    if (faultAt == name) os::failFrom(fault, 1);
    return RecordingHooks::reportEntry(name, skipping);
  }
  // Requests a break once `breakAfterPolls` polls have happened.
  void poll() override {
    if (breakAfterPolls > 0 && pollCount + 1 >= breakAfterPolls) breakRequested = true;
    RecordingHooks::poll();
  }
  int breakAfterPolls = 0;
  std::string faultAt;
  os::Fault fault = os::Fault::Write;
  bool freeSpaceOnRetry = false;
};

std::string bigData(size_t size) {
  std::string data(size, 0);
  for (size_t i = 0; i < size; i++) data[i] = char('a' + i % 23);
  return data;
}

}  // namespace

// The system fails from the start of big.bin on (a full disk stays full), and
// the user answers the retry prompts as given.
struct SystemFaultCase {
  const char* what;
  os::Fault fault;
  int retries;  // Retry answers before Cancel
  bool freeSpaceOnRetry;
  int exitCode;
  const char* told;  // standard error: the prompts, then the lines logged
  bool bigDone;      // big.bin and last.txt extracted as well as first.txt
};

class SystemFaults : public ExtractTest, public ::testing::WithParamInterface<SystemFaultCase> {};

TEST_P(SystemFaults, EndWithTheirCodeAndLeaveNoPartialFile) {
  const SystemFaultCase& c = GetParam();
  std::string big = bigData(200000);
  std::string first;
  for (int i = 0; i < 40; i++) first += "done before the fault\n";
  ArchiveBuilder b;
  // first.txt is packed: the stored copy's buffer, taken once and kept for
  // the entries after, is then taken for big.bin, whose output is open.
  vekpack::CompressHook packer(3);
  b.setPackHook(&packer);
  vekpack::Entry packed;
  packed.name = "first.txt";
  packed.data = bytesOf(first);
  packed.compress = true;
  b.addFile(packed);
  b.addFile("big.bin", bytesOf(big));
  b.addFile("last.txt", bytesOf("after the fault"));
  b.addEnd();
  std::string archive = writeArchive(b.toBytes());

  EXPECT_EXIT(
      {
        TellingHooks telling;
        telling.faultAt = "big.bin";
        telling.fault = c.fault;
        telling.retryAnswers.assign(c.retries, true);
        telling.freeSpaceOnRetry = c.freeSpaceOnRetry;
        errorHandler().exitWith(extract(archive));
      },
      ::testing::ExitedWithCode(c.exitCode), c.told);
  Tree expected{{"first.txt", first}};
  if (c.bigDone) {
    expected["big.bin"] = big;
    expected["last.txt"] = "after the fault";
  }
  EXPECT_EQ(tree(out), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemFaults,
    ::testing::Values(
        // Retry once, then Cancel: the run ends at the file, which goes.
        SystemFaultCase{"FullDiskWhileWriting", os::Fault::Write, 1, false, WriteFailed,
                        "asked: Write error in the file .*big.bin. Probably the disk is full \\[Error\\]\n"
                        "asked: Write error in the file .*big.bin. Probably the disk is full \\[Error\\]\n"
                        "finish\n",
                        false},
        // Space made before Retry: the same buffer is written again, whole.
        SystemFaultCase{"RetryAfterSpaceWasMade", os::Fault::Write, 1, true, Ok,
                        "asked: Write error in the file .*big.bin. Probably the disk is full \\[Error\\]\n"
                        "finish\n",
                        true},
        // Each file that cannot be created is named; the run goes on.
        SystemFaultCase{"FullDiskAtCreation", os::Fault::Create, 0, false, CreateFailed,
                        "finish\nerror: .*big.bin\nerror: .*last.txt\n", false},
        SystemFaultCase{"OutOfMemory", os::Fault::Allocation, 0, false, NoMemory, "finish\nerror: Not enough memory",
                        false}),
    [](const auto& test) { return std::string(test.param.what); });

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
