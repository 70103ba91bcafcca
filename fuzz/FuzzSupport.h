// What every fuzz target shares: quiet fault reports and a check that stops
// the run with a message, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/Fault.h"

namespace Kestrino {

// Arbitrary input makes the trapped operations report faults all the time;
// the reports are correct behaviour, and printing them would only slow the
// run down.
inline void SilenceFaults() {
  static const bool Done = [] {
    SetFaultReporter([](const char*) {});
    return true;
  }();
  (void)Done;
}

[[noreturn]] inline void FuzzFailure(const char* What, const char* File, int Line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", File, Line, What);
  std::abort();
}

}  // namespace Kestrino

#define FUZZ_CHECK(Condition) \
  ((Condition) ? (void)0 : ::Kestrino::FuzzFailure(#Condition, __FILE__, __LINE__))
