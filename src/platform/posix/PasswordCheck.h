// The password library's VerifyScreenSavePwd, called in a process of its own.
//
// A library that crashes, aborts or calls exit() in the saver's process
// would take the saver, and with it the cover of a locked screen, down with
// it. So the saver starts its own executable again with a hidden first
// argument; that child loads the library by full path, calls the function
// with the window id, writes one word to its report pipe and ends. The
// saver keeps its window (the grabs are let go for the check anyway) and
// waits for the child. Only a child that ended normally with a known word
// counts as an answer; anything else is a check that failed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/Platform.h"

namespace Kestrino {

// The first argument that makes the program the check's child:
//   PROGRAM PasswordCheckArgument LIBRARY WINDOW
// with the report pipe on descriptor PasswordReportFd.
inline constexpr const char* PasswordCheckArgument = "--internal-password-check";
inline constexpr int PasswordReportFd = 3;

// Starts Program (the saver's own executable, such as "/proc/self/exe") as
// the check's child for the library at the full path Library, and waits for
// it, running WhileWaiting (when set) about every FrameInterval meanwhile.
// Never throws; a child that cannot be started is a failed check.
TVerifyResult VerifyInChildProcess(const std::string& Program, const std::string& Library,
                                   TWindowHandle Window,
                                   const std::function<void()>& WhileWaiting = {});

// How the child ended: by Signal (non-zero), or else with ExitCode.
struct TChildEnd {
  int Signal = 0;
  int ExitCode = 0;
};

// The outcome that a child's Report (all it wrote to its pipe) and its end
// tell.
TVerifyResult ReadCheckReport(std::string_view Report, const TChildEnd& End);

// The child: Argc and Argv are what follows the hidden argument. Loads the
// library, calls VerifyScreenSavePwd, reports and ends the process without
// running any exit handler (nor the library's).
[[noreturn]] void RunPasswordCheck(int Argc, char** Argv);

}  // namespace Kestrino
