// ErrorHandler: the merge rule, the reports and their texts, the write
// prompt, and the early end of the run.
#include <gtest/gtest.h>

#include <vector>

#include "os/os.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace {

// The merge is not a plain maximum. For example, 3 then 9 gives 9 but 9 then 3 gives 3, 255 then 2
// keeps 255 but 2 then 255 keeps 2, and 8 then 0 gives 0.
TEST(ErrorHandler, MergesCodesBySeverity) {
  struct Case {
    std::vector<int> codes;
    int result;
  };
  const Case cases[] = {
      {{1, 3, 2}, 3}, {{3, 1}, 3},   {{255, 1}, 255}, {{1, 2}, 2}, {{3, 9}, 9}, {{9, 3}, 3},    {{255, 2}, 255},
      {{2, 255}, 2},  {{1, 255}, 1}, {{255, 5}, 5},   {{8, 0}, 0}, {{2, 1}, 2}, {{0, 1, 2}, 2}, {{6, 2, 1}, 6},
  };
  for (const Case& c : cases) {
    // A fresh handler for each case, so codes from one case never reach the next.
    ErrorHandler handler;
    for (int code : c.codes) handler.setErrorCode(code);
    EXPECT_EQ(handler.getExitCode(), c.result) << testing::PrintToString(c.codes);
  }
}

TEST(ErrorHandler, ReportsUseTheTextsWithTheNameInserted) {
  // While it lives this double is what ui() returns, so the reports land in hooks.errors.
  RecordingHooks hooks;
  ErrorHandler handler;
  handler.openErrorMessage("arc", "a.txt");
  handler.createErrorMessage(nullptr, "b.txt");
  EXPECT_EQ(hooks.errors, (std::vector<std::string>{"Cannot open a.txt", "Cannot create b.txt"}));
  // Reporting these messages alone leaves the exit code at Ok.
  EXPECT_EQ(handler.getExitCode(), Ok);

  // A translated text is never used as a format: stray '%' sequences stay
  // text, and a second "%s" stays as written.
  hooks.errors.clear();
  // Text 109 is the one openErrorMessage uses. The expected line shows only "%%" collapsed to "%"
  // and the first "%s" replaced by the name.
  hooks.textOverrides[109] = "%d%% %s %s %n";
  handler.openErrorMessage(nullptr, "c.txt");
  EXPECT_EQ(hooks.errors, std::vector<std::string>{"%d% c.txt %s %n"});
  // An empty text writes nothing.
  hooks.textOverrides[110] = "";
  // Text 110 is the create text. With it empty, the error list keeps its one earlier entry.
  handler.createErrorMessage(nullptr, "d.txt");
  EXPECT_EQ(hooks.errors.size(), 1u);
}

// Hooks whose prompt and log overwrite the system's last-error value.
class ClobberingHooks : public RecordingHooks {
 public:
  // Overwrites the last error before delegating, so the test can see whether the caller restores
  // it.
  bool askRetry(const char* text, const char* caption) override {
    os::setLastError(99);
    return RecordingHooks::askRetry(text, caption);
  }
  void logErrorV(const char* archive, const char* format, va_list args) override {
    os::setLastError(98);
    RecordingHooks::logErrorV(archive, format, args);
  }
};

TEST(ErrorHandler, RetryPromptAndLogKeepTheLastError) {
  ClobberingHooks hooks;
  hooks.retryAnswers = {true};
  // The prompt and the log both overwrite this value, and afterwards it must still read disk full.
  os::setLastError(os::kErrorDiskFull);
  EXPECT_TRUE(errorHandler().askRetryWrite("out.bin"));
  EXPECT_EQ(os::lastError(), os::kErrorDiskFull);
  ASSERT_EQ(hooks.retryPrompts.size(), 1u);
  EXPECT_EQ(hooks.retryPrompts[0].text, "Write error in the file out.bin. Probably the disk is full");
  EXPECT_EQ(hooks.retryPrompts[0].caption, "Error");
  // The single queued answer was used by the first call.
  EXPECT_FALSE(errorHandler().askRetryWrite("out.bin"));  // no answer left: Cancel

  ui().logError(nullptr, "line %d", 1);
  EXPECT_EQ(os::lastError(), os::kErrorDiskFull);
  EXPECT_EQ(hooks.errors, std::vector<std::string>{"line 1"});
}

TEST(ErrorHandler, HooksAreRestoredAfterTheDouble) {
  // The hooks in force before any double, which must come back once both are gone.
  UiHooks* before = &ui();
  {
    RecordingHooks outer;
    {
      RecordingHooks inner;
      EXPECT_EQ(&ui(), &inner);
    }
    EXPECT_EQ(&ui(), &outer);
  }
  EXPECT_EQ(&ui(), before);
  // The default hooks: built-in texts, prompts cancelled.
  EXPECT_STREQ(ui().loadText(126), "Error");
  EXPECT_STREQ(ui().loadText(516), "");
  EXPECT_FALSE(ui().askRetry("x", "y"));
}

class ErrorHandlerDeathTest : public ::testing::Test {
 protected:
  // Each death test gets its own directory named after it. resetErrors clears codes left by
  // earlier tests, and printOnFinish makes the hooks print the "finish" line the exit patterns
  // match.
  ErrorHandlerDeathTest()
      : dir("eh-death-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())) {
    errorHandler().resetErrors();
    hooks.printOnFinish = true;
  }
  RecordingHooks hooks;
  TempDir dir;
};

TEST_F(ErrorHandlerDeathTest, ExitWithEndsWithItsOwnCodeAfterCleanUp) {
  dir.writeFile("source", "s");
  auto run = [&] {
    File out, in;
    // "out" is created, so it is deleted at the fatal exit; "source" is only opened and must
    // survive.
    out.create(dir.name("out").c_str(), nullptr);
    in.open(dir.name("source").c_str(), nullptr);
    errorHandler().setErrorCode(CreateFailed);
    errorHandler().exitWith(Fatal);
  };
  // The merged code stays 9, but the process ends with the code given.
  EXPECT_EXIT(run(), testing::ExitedWithCode(Fatal), "^finish\n$");
  EXPECT_FALSE(dir.exists("out"));
  EXPECT_TRUE(dir.exists("source"));
}

TEST_F(ErrorHandlerDeathTest, MemoryErrorIsLoggedEvenDuringABreak) {
  auto run = [&] {
    // During a break the ordinary log line is dropped, which is why "suppressed" is missing from
    // the expected output, yet the memory error still appears.
    hooks.breakRequested = true;
    ui().logError(nullptr, "suppressed");
    errorHandler().memoryError();
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(NoMemory), "^finish\nerror: Not enough memory\n$");
}

TEST_F(ErrorHandlerDeathTest, AnImpossibleAllocationIsAMemoryError) {
  auto run = [&] {
    Array<uint64> a;
    a.add(SIZE_MAX / 4);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(NoMemory), "error: Not enough memory");
}

}  // namespace
