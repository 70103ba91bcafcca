// The Linux services' system directory and libraries, and how the password
// check's child is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScopedEnvironment.h"
#include "platform/posix/PasswordCheck.h"
#include "platform/posix/PosixServices.h"

namespace Kestrino {
namespace {

// Only an absolute KESTRINO_SYSTEM_DIR is taken: a relative one would load
// PASSWORD.CPL from wherever the saver was started.
TEST(PosixServices, SystemDirectoryIsAbsoluteOrTheDefault) {
  struct TCase {
    const char* Value;  // null: unset
    bool Taken;
  };
  const TCase Cases[] = {
      {nullptr, false}, {"", false},        {".", false},      {"./", false},
      {"sys", false},   {"sys/lib", false}, {"../lib", false}, {"/opt/kestrino", true},
      {"/", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value != nullptr ? C.Value : "(unset)");
    const TEnvironment Env("KESTRINO_SYSTEM_DIR", C.Value);
    TPosixServices Os;
    EXPECT_EQ(Os.SystemDirectory(), C.Taken ? std::string(C.Value) : DefaultSystemDirectory());
  }
  EXPECT_TRUE(DefaultSystemDirectory().starts_with('/')) << DefaultSystemDirectory();
}

// A library is a file at an absolute path: a relative path names nothing,
// even where the file is there from the working directory.
TEST(PosixServices, LoadsLibrariesByAbsolutePathOnly) {
  const std::filesystem::path Was = std::filesystem::current_path();
  std::filesystem::current_path("/");
  TPosixServices Os;
  EXPECT_EQ(Os.LoadSystemLibrary("etc/passwd"), nullptr);
  EXPECT_EQ(Os.LoadSystemLibrary("./etc/passwd"), nullptr);
  EXPECT_EQ(Os.LoadSystemLibrary("/no/such/dir/PASSWORD.CPL"), nullptr);
  EXPECT_NE(Os.LoadSystemLibrary("/etc/passwd"), nullptr);
  std::filesystem::current_path(Was);
}

// Only a child that ended normally with one known word has answered; every
// other end is a failed check, which names what happened.
TEST(PasswordCheck, ReadsTheChildsReport) {
  struct TCase {
    const char* Name;
    std::string Report;
    TChildEnd End;
    TVerifyOutcome Outcome;
    const char* Says;  // part of the failure's text
  };
  const TCase Cases[] = {
      {"verified", "verified\n", {}, TVerifyOutcome::Verified, ""},
      {"refused", "refused\n", {}, TVerifyOutcome::Refused, ""},
      {"no function", "no-function\n", {}, TVerifyOutcome::NoFunction, ""},
      {"no library", "no-library\n", {}, TVerifyOutcome::NoFunction, ""},
      {"threw", "threw\n", {}, TVerifyOutcome::Failed, "threw"},
      {"crashed", "", {SIGSEGV, 0}, TVerifyOutcome::Failed, "signal 11"},
      {"aborted", "", {SIGABRT, 0}, TVerifyOutcome::Failed, "signal 6"},
      // Killed after its answer: the answer is not trusted either.
      {"killed after yes", "verified\n", {SIGKILL, 0}, TVerifyOutcome::Failed, "signal 9"},
      {"exit(0) in the library", "", {}, TVerifyOutcome::Failed, "without an answer"},
      {"not started", "", {0, 127}, TVerifyOutcome::Failed, "code 127"},
      {"yes, then a code", "verified\n", {0, 1}, TVerifyOutcome::Failed, "code 1"},
      {"two words", "refused\nverified\n", {}, TVerifyOutcome::Failed, "garbled"},
      {"no line feed", "verified", {}, TVerifyOutcome::Failed, "garbled"},
      {"other case", "Verified\n", {}, TVerifyOutcome::Failed, "garbled"},
      {"a word and more", "verified\nx", {}, TVerifyOutcome::Failed, "garbled"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TVerifyResult Result = ReadCheckReport(C.Report, C.End);
    EXPECT_EQ(Result.Outcome, C.Outcome);
    if (C.Outcome == TVerifyOutcome::Failed) {
      EXPECT_NE(Result.Failure.find(C.Says), std::string::npos) << Result.Failure;
      EXPECT_EQ(Result.Failure.find('\n'), std::string::npos) << Result.Failure;
    }
  }
}

// A program that cannot be started is a failed check, never an answer.
TEST(PasswordCheck, AChildThatCannotStartFails) {
  const TVerifyResult Result =
      VerifyInChildProcess("/no/such/program", "/no/such/PASSWORD.CPL", 42);
  EXPECT_EQ(Result.Outcome, TVerifyOutcome::Failed);
  EXPECT_NE(Result.Failure.find("127"), std::string::npos) << Result.Failure;
}

}  // namespace
}  // namespace Kestrino
