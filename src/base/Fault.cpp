#include "base/Fault.h"

#include <cstdio>

namespace Kestrino {
namespace {

void ReportToStderr(const char* Text) { std::fprintf(stderr, "%s\n", Text); }

TFaultReporter& CurrentReporter() {
  static TFaultReporter Reporter = ReportToStderr;
  return Reporter;
}

}  // namespace

void RaiseFault() { throw EFault(); }

TFaultReporter SetFaultReporter(TFaultReporter Reporter) {
  if (!Reporter) Reporter = ReportToStderr;
  return std::exchange(CurrentReporter(), std::move(Reporter));
}

void ReportFault(const char* Text) {
  // A reporter that fails must not turn a reported fault into a crash.
  try {
    CurrentReporter()(Text);
  } catch (...) {
    ReportToStderr(Text);
  }
}

TFaultRecorder::TFaultRecorder()
    : Previous(SetFaultReporter([this](const char* Text) { Texts.emplace_back(Text); })) {}

TFaultRecorder::~TFaultRecorder() { SetFaultReporter(std::move(Previous)); }

}  // namespace Kestrino
