// Fault reporting for the whole core.
//
// Many operations of the geometry and the renderer "trap" faults: they run
// their body, and if anything inside goes wrong (a floating-point division by
// zero, overflow or invalid operation, a failed allocation) they report one
// fixed text, such as "Exception in Model Rotate Method", and return
// normally. Whatever the body had already stored stays stored; nothing after
// the fault runs.
//
// Floating-point faults do not raise anything by themselves in C++, so the
// code detects them where a value is about to be stored: a non-finite result
// of finite operands means division by zero, overflow or an invalid
// operation, and `RaiseFault` unwinds to the nearest trap. Plain functions
// that trap nothing let the fault pass to their caller's trap in the same way.
//
// The report goes through one replaceable reporter. Front ends show a modal
// message box; tests install a recorder.
//
// Threads. Everything here may be called from any thread. The reporter is
// one for the whole process: installing it is a process-wide act, best done
// before scenes start. Reports are serialised: the reporter runs for one
// fault at a time, so it need not be thread-safe itself, and a fault on one
// thread waits while another thread's report is shown. A `TFaultRecorder`
// therefore records the faults of every thread while it lives. A front
// end's reporter shows a box, which only the thread that owns the window may
// do: work run on other threads for that thread holds its reports back
// (`TFaultHold`) and hands them over when it is done, and the owning thread
// reports them.
#pragma once

#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Kestrino {

// Thrown by `RaiseFault`; caught only by `Trap`.
struct EFault : std::exception {
  const char* what() const noexcept override { return "floating-point fault"; }
};

[[noreturn]] void RaiseFault();

// Returns V, or raises a fault when V is an infinity or a NaN.
inline double Checked(double V) {
  if (!std::isfinite(V)) RaiseFault();
  return V;
}

// The quotient A / B, raising a fault for a zero divisor or a result that
// overflows, instead of producing an infinity or a NaN.
inline double CheckedDivide(double A, double B) {
  if (B == 0.0) RaiseFault();
  return Checked(A / B);
}

using TFaultReporter = std::function<void(const char* Text)>;

// Installs Reporter and returns the one it replaces. An empty reporter
// restores the default, which writes the text as one line on stderr.
TFaultReporter SetFaultReporter(TFaultReporter Reporter);

// Sends Text to the current reporter.
void ReportFault(const char* Text);

// Runs Body; if it faults, reports Text and returns false. Any exception
// counts as a fault, so a failed allocation is reported the same way.
template <class TBody>
bool Trap(const char* Text, TBody&& Body) noexcept {
  try {
    std::forward<TBody>(Body)();
    return true;
  } catch (...) {
    ReportFault(Text);
    return false;
  }
}

// Silences (or, nested inside a silenced stretch, restores) the reports of
// faults on the calling thread while it lives; the faults still unwind to
// their traps. For work that is done again and must not report its faults
// again: the renderer draws a picture band by band, and what every band
// repeats is reported by the first band only.
class TFaultMute {
 public:
  explicit TFaultMute(bool Muted);
  ~TFaultMute();
  TFaultMute(const TFaultMute&) = delete;
  TFaultMute& operator=(const TFaultMute&) = delete;

 private:
  bool Previous;
};

// Holds back the reports of faults on the calling thread while it lives:
// each text is appended to Into, in the order reported, instead of going to
// the reporter; silenced reports (TFaultMute) are dropped as before. Nested,
// the innermost holds. Into outlives the hold; whoever asked for the work
// reports what it holds (ReportFault), on its own thread, once the work is
// done.
class TFaultHold {
 public:
  explicit TFaultHold(std::vector<std::string>& Into);
  ~TFaultHold();
  TFaultHold(const TFaultHold&) = delete;
  TFaultHold& operator=(const TFaultHold&) = delete;

 private:
  std::vector<std::string>* Previous;
};

// Records every reported text while it lives, then puts the previous
// reporter back. For tests and tools that need to see what was reported.
class TFaultRecorder {
 public:
  TFaultRecorder();
  ~TFaultRecorder();
  TFaultRecorder(const TFaultRecorder&) = delete;
  TFaultRecorder& operator=(const TFaultRecorder&) = delete;

  std::vector<std::string> Texts;

 private:
  TFaultReporter Previous;
};

}  // namespace Kestrino
