#include "platform/posix/PasswordCheck.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/FrameClock.h"

namespace Kestrino {
namespace {

// The function the password library exports, with C linkage.
using TVerifyScreenSavePwd = int (*)(unsigned long Window);

// The child's words, one per outcome, each ended by a line feed.
constexpr std::string_view WordVerified = "verified\n";
constexpr std::string_view WordRefused = "refused\n";
constexpr std::string_view WordNoLibrary = "no-library\n";
constexpr std::string_view WordNoFunction = "no-function\n";
constexpr std::string_view WordThrew = "threw\n";

TVerifyResult Failed(std::string Why) { return {TVerifyOutcome::Failed, std::move(Why)}; }

// Writes Word to the report pipe, when there is one, and ends at once: no
// exit handler and no destructor of the library's runs after its answer.
[[noreturn]] void Report(std::string_view Word) {
  struct stat Info {};
  if (fstat(PasswordReportFd, &Info) == 0 && S_ISFIFO(Info.st_mode)) {
    ssize_t Written;
    do {
      Written = write(PasswordReportFd, Word.data(), Word.size());
    } while (Written < 0 && errno == EINTR);
  }
  _exit(0);
}

// Closes every descriptor above Fd, and below Limit where the kernel cannot
// close a whole range at once. Async-signal-safe.
void CloseAbove(int Fd, int Limit) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, Fd + 1, ~0U, 0) == 0) return;
#endif
  for (int K = Fd + 1; K < Limit; ++K) close(K);
}

}  // namespace

TVerifyResult ReadCheckReport(std::string_view Report, const TChildEnd& End) {
  if (End.Signal != 0) {
    const char* Name = strsignal(End.Signal);
    return Failed("VerifyScreenSavePwd was killed by signal " + std::to_string(End.Signal) +
                  (Name != nullptr ? std::string(", ") + Name : std::string()));
  }
  if (End.ExitCode != 0) {
    return Failed("the check ended with code " + std::to_string(End.ExitCode));
  }
  if (Report == WordVerified) return {TVerifyOutcome::Verified, {}};
  if (Report == WordRefused) return {TVerifyOutcome::Refused, {}};
  // A library that cannot be loaded offers no function: no check is possible.
  if (Report == WordNoFunction || Report == WordNoLibrary) return {TVerifyOutcome::NoFunction, {}};
  if (Report == WordThrew) return Failed("VerifyScreenSavePwd threw an exception");
  if (Report.empty()) return Failed("VerifyScreenSavePwd ended the process without an answer");
  return Failed("the check gave a garbled answer");
}

TVerifyResult VerifyInChildProcess(const std::string& Program, const std::string& Library,
                                   TWindowHandle Window,
                                   const std::function<void()>& WhileWaiting) {
  // Everything the child needs is made before the fork: between fork and
  // exec a process with threads may only make async-signal-safe calls.
  const std::string WindowText = std::to_string(Window);
  std::vector<char*> Argv{
      const_cast<char*>(Program.c_str()), const_cast<char*>(PasswordCheckArgument),
      const_cast<char*>(Library.c_str()), const_cast<char*>(WindowText.c_str()), nullptr};
  sigset_t NoSignals;
  sigemptyset(&NoSignals);
  const long MaxFds = sysconf(_SC_OPEN_MAX);
  const int FdLimit = MaxFds > 0 && MaxFds < INT_MAX ? static_cast<int>(MaxFds) : 65536;
  const pid_t Parent = getpid();

  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    return Failed(std::string("the check could not start: ") + std::strerror(errno));
  }
  const pid_t Child = fork();
  if (Child == 0) {
    // The report pipe on its fixed descriptor, without close-on-exec; every
    // other descriptor above the standard three (the X connection, the
    // instance lock, the settings) closed: the child inherits nothing else.
    if (Pipe[1] == PasswordReportFd) {
      fcntl(PasswordReportFd, F_SETFD, 0);
    } else if (dup2(Pipe[1], PasswordReportFd) < 0) {
      _exit(127);
    }
    CloseAbove(PasswordReportFd, FdLimit);
    // A dialog left behind by a saver that was killed would serve nobody;
    // the saver may have gone before the request was made.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent) _exit(127);
    sigprocmask(SIG_SETMASK, &NoSignals, nullptr);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  const int StartError = errno;
  close(Pipe[1]);
  if (Child < 0) {
    close(Pipe[0]);
    return Failed(std::string("the check could not start: ") + std::strerror(StartError));
  }

  // The saver goes on animating while the dialog is up: the wait wakes
  // when the child ends (its pidfd turns readable) or a frame is due. A
  // kernel without pidfds (before 5.3) makes the wait look at the child
  // once a frame instead.
  const int ChildFd = static_cast<int>(syscall(SYS_pidfd_open, Child, 0));
  int Status = 0;
  TFrameClock Frames(TSteadyClock::now() + FrameInterval);
  for (;;) {
    const pid_t Ended = waitpid(Child, &Status, WNOHANG);
    if (Ended == Child) break;
    if (Ended < 0 && errno != EINTR) {
      const int WaitError = errno;
      if (ChildFd >= 0) close(ChildFd);
      close(Pipe[0]);
      return Failed(std::string("the check was lost: ") + std::strerror(WaitError));
    }
    const TTimePoint Now = TSteadyClock::now();
    if (Frames.Due(Now)) {
      if (WhileWaiting) WhileWaiting();
      Frames.FrameDone(TSteadyClock::now());
      continue;
    }
    pollfd Watch{ChildFd, POLLIN, 0};
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Frames.Deadline() - Now).count();
    poll(&Watch, ChildFd >= 0 ? 1 : 0, static_cast<int>(Left));
  }
  if (ChildFd >= 0) close(ChildFd);
  // The child has ended; its word, if any, is in the pipe. Whatever the
  // library may have left running with the pipe open must not hold the
  // saver, so the pipe is read without waiting.
  fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
  std::string Words;
  char Buffer[64];
  while (Words.size() < 256) {  // more than any word: garbled anyway
    const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
    if (Got > 0) {
      Words.append(Buffer, static_cast<size_t>(Got));
    } else if (Got == 0 || errno != EINTR) {
      break;
    }
  }
  close(Pipe[0]);
  TChildEnd End;
  if (WIFSIGNALED(Status)) {
    End.Signal = WTERMSIG(Status);
  } else {
    End.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 1;
  }
  return ReadCheckReport(Words, End);
}

void RunPasswordCheck(int Argc, char** Argv) {
  if (Argc != 2) _exit(2);
  char* End = nullptr;
  errno = 0;
  const unsigned long Window = std::strtoul(Argv[1], &End, 10);
  if (errno != 0 || End == Argv[1] || *End != '\0') _exit(2);
  // The library by its full path only, never through a search path.
  if (std::strchr(Argv[0], '/') == nullptr) Report(WordNoLibrary);
  void* Handle = dlopen(Argv[0], RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) Report(WordNoLibrary);
  const auto Verify = reinterpret_cast<TVerifyScreenSavePwd>(dlsym(Handle, "VerifyScreenSavePwd"));
  if (Verify == nullptr) Report(WordNoFunction);
  int Answer = 0;
  try {
    Answer = Verify(Window);
  } catch (...) {
    Report(WordThrew);
  }
  Report(Answer != 0 ? WordVerified : WordRefused);
}

}  // namespace Kestrino
