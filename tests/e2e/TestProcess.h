// A process started by an end-to-end test, as a user of the test's own when
// asked: killed and reaped when the test lets go of it, and killed by the
// kernel should the test itself crash.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "behaviour/SaverDriver.h"
#include "e2e/TestUser.h"

extern char** environ;

namespace Kestrino {

// Whether one of Vars (NAME=VALUE) sets Name.
inline bool SetBy(const std::vector<std::string>& Vars, const std::string& Name) {
  return std::any_of(Vars.begin(), Vars.end(),
                     [&](const std::string& V) { return V.starts_with(Name + "="); });
}

// The test's own environment, but for the variables Dropped names and those
// Extra sets (which the caller adds after its own).
inline std::vector<std::string> CallersEnvironment(
    const std::vector<std::string>& Extra, const std::function<bool(const std::string&)>& Dropped) {
  std::vector<std::string> Env;
  for (char** V = environ; *V != nullptr; ++V) {
    const std::string Var = *V;
    const std::string Name = Var.substr(0, Var.find('='));
    if (!Dropped(Name) && !SetBy(Extra, Name)) Env.push_back(Var);
  }
  return Env;
}

// A process started by a test; killed and reaped when the test lets go of it,
// and killed by the kernel should the test itself crash, so that no saver or
// server outlives its test.
class TProcess : public TProgram {
 public:
  // Runs Argv with Env, stdin and stdout on /dev/null and stderr appended to
  // Stderr (opened before the process becomes As). Descriptors without
  // close-on-exec are inherited. As, when given, is the user it runs as.
  TProcess(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
           const std::filesystem::path& Stderr, const TTestUser* As = nullptr) {
    std::vector<char*> Args, Vars;
    for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
    for (const std::string& V : Env) Vars.push_back(const_cast<char*>(V.c_str()));
    Args.push_back(nullptr);
    Vars.push_back(nullptr);
    const pid_t Parent = getpid();
    Pid = fork();
    if (Pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != Parent) _exit(127);
      const int Null = open("/dev/null", O_RDWR);
      const int Err = open(Stderr.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(Null, 0);
      dup2(Null, 1);
      dup2(Err, 2);
      if (As != nullptr) {
        BecomeUser(*As);
        // A change of user clears the parent-death signal (commit_creds).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != Parent) _exit(127);
      }
      execvpe(Args[0], Args.data(), Vars.data());
      _exit(127);
    }
  }
  ~TProcess() override {
    if (Pid > 0 && !ExitStatus) {
      kill(Pid, SIGKILL);
      int S;
      waitpid(Pid, &S, 0);
    }
  }
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Id() const { return Pid; }
  bool Started() const { return Pid > 0; }

  // The exit code (128 + the signal for a killed process) once the process
  // has ended within Timeout; nothing while it still runs.
  std::optional<int> Wait(TClock::duration Timeout) override {
    const TClock::time_point End = TClock::now() + Timeout;
    while (!ExitStatus && Pid > 0) {
      int S = 0;
      if (waitpid(Pid, &S, WNOHANG) == Pid) {
        ExitStatus = WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
        break;
      }
      if (TClock::now() >= End) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ExitStatus;
  }
  void Signal(int Number) {
    if (Pid > 0 && Running()) kill(Pid, Number);
  }
  void Kill() override {
    Signal(SIGKILL);
    Wait(std::chrono::seconds(5));
  }

 private:
  pid_t Pid = -1;
  std::optional<int> ExitStatus;
};

}  // namespace Kestrino
