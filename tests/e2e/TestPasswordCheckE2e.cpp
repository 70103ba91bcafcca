// The password check's child, as the saver runs it: the real kestrino
// started with its hidden argument, loading the stand-in libraries. Whatever
// the library does, the caller gets an outcome and goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "behaviour/SaverDriver.h"
#include "platform/posix/PasswordCheck.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

class PasswordCheckChild : public ::testing::Test {
 protected:
  void SetUp() override {
    Marker = fs::temp_directory_path() /
             ("kestrino-check-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    fs::remove(Marker);
    setenv("KESTRINO_TEST_MARKER", Marker.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KESTRINO_TEST_MARKER");
    unsetenv("KESTRINO_TEST_LIST_FDS");
    fs::remove(Marker);
  }

  static std::string Library(const std::string& Folder) {
    return (fs::path(KESTRINO_LIBRARIES_DIR) / Folder / "PASSWORD.CPL").string();
  }

  fs::path Marker;
};

TEST_F(PasswordCheckChild, EveryLibraryGivesAnOutcome) {
  struct TCase {
    const char* Name;
    std::string Library;
    TVerifyOutcome Outcome;
    bool Called;       // the function ran (and recorded its call)
    const char* Says;  // part of a failure's text
  };
  const TCase Cases[] = {
      {"right", Library("right"), TVerifyOutcome::Verified, true, ""},
      {"wrong", Library("wrong"), TVerifyOutcome::Refused, true, ""},
      {"without the function", Library("empty-cpl"), TVerifyOutcome::NoFunction, false, ""},
      {"missing", Library("no-such-folder"), TVerifyOutcome::NoFunction, false, ""},
      {"not a library", "/etc/passwd", TVerifyOutcome::NoFunction, false, ""},
      {"throws", Library("throws"), TVerifyOutcome::Failed, true, "threw"},
      // Under the sanitizers their handlers end the child with a code instead.
      {"crashes", Library("crashes"), TVerifyOutcome::Failed, true, ""},
      {"aborts", Library("aborts"), TVerifyOutcome::Failed, true, ""},
      {"exits", Library("exits"), TVerifyOutcome::Failed, true, "without an answer"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove(Marker);
    const TVerifyResult Result = VerifyInChildProcess(KESTRINO_PATH, C.Library, 0x200004);
    EXPECT_EQ(Result.Outcome, C.Outcome) << Result.Failure;
    EXPECT_NE(Result.Failure.find(C.Says), std::string::npos) << Result.Failure;
    EXPECT_EQ(Result.Outcome == TVerifyOutcome::Failed, !Result.Failure.empty());
    EXPECT_EQ(ReadText(Marker), C.Called ? "VerifyScreenSavePwd 2097156\n" : "");
  }
}

// The child has the standard descriptors and its report pipe, nothing of
// the caller's beyond them, even what the caller left open across exec.
TEST_F(PasswordCheckChild, InheritsOnlyTheStandardDescriptorsAndItsPipe) {
  const int Null = open("/dev/null", O_RDONLY);
  const int Inheritable = fcntl(Null, F_DUPFD, 10);  // above the pipe's, no close-on-exec
  close(Null);
  ASSERT_GE(Inheritable, 10);
  setenv("KESTRINO_TEST_LIST_FDS", "1", 1);
  const TVerifyResult Result = VerifyInChildProcess(KESTRINO_PATH, Library("wrong"), 7);
  close(Inheritable);
  EXPECT_EQ(Result.Outcome, TVerifyOutcome::Refused) << Result.Failure;
  EXPECT_EQ(ReadText(Marker), "VerifyScreenSavePwd 7\nfds 0 1 2 3\n");
}

}  // namespace
}  // namespace Kestrino
