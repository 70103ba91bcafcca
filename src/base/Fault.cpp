#include "base/Fault.h"

#include <cstdio>
#include <mutex>

namespace Kestrino {
namespace {

void ReportToStderr(const char* Text) { std::fprintf(stderr, "%s\n", Text); }

// The reporter and the lock that serialises installing and calling it:
// reports from several threads reach it one at a time. Recursive, so that a
// reporter may report or install a reporter itself.
struct TReporterSlot {
  std::recursive_mutex Lock;
  TFaultReporter Reporter = ReportToStderr;
};

TReporterSlot& Slot() {
  static TReporterSlot Instance;
  return Instance;
}

// Whether reports from this thread are silenced (TFaultMute).
thread_local bool Muted = false;
// Where this thread's reports are held back (TFaultHold), or null.
thread_local std::vector<std::string>* Held = nullptr;

}  // namespace

void RaiseFault() { throw EFault(); }

TFaultReporter SetFaultReporter(TFaultReporter Reporter) {
  if (!Reporter) Reporter = ReportToStderr;
  TReporterSlot& S = Slot();
  const std::lock_guard<std::recursive_mutex> Hold(S.Lock);
  return std::exchange(S.Reporter, std::move(Reporter));
}

void ReportFault(const char* Text) {
  if (Muted) return;
  if (Held != nullptr) {
    // Without the memory to hold it, the text still reaches a person.
    try {
      Held->emplace_back(Text);
    } catch (...) {
      ReportToStderr(Text);
    }
    return;
  }
  TReporterSlot& S = Slot();
  // A reporter that fails must not turn a reported fault into a crash; nor
  // may a lock that cannot be taken.
  try {
    const std::lock_guard<std::recursive_mutex> Hold(S.Lock);
    // A copy, so that a reporter that installs another is not destroyed
    // while it runs.
    const TFaultReporter Current = S.Reporter;
    Current(Text);
  } catch (...) {
    ReportToStderr(Text);
  }
}

TFaultMute::TFaultMute(bool Mute) : Previous(std::exchange(Muted, Mute)) {}

TFaultMute::~TFaultMute() { Muted = Previous; }

TFaultHold::TFaultHold(std::vector<std::string>& Into) : Previous(std::exchange(Held, &Into)) {}

TFaultHold::~TFaultHold() { Held = Previous; }

TFaultRecorder::TFaultRecorder()
    : Previous(SetFaultReporter([this](const char* Text) { Texts.emplace_back(Text); })) {}

TFaultRecorder::~TFaultRecorder() { SetFaultReporter(std::move(Previous)); }

}  // namespace Kestrino
