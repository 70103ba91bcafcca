// The frame clock: when the next frame is due.
//
// Frames are due every FrameInterval. A frame that runs past the next
// deadline delays the one after it rather than letting frames queue up to
// catch up: the next deadline is one interval after the last one, or the
// moment the late frame finished, whichever is later. The run loop
// (SaverLoop.h) keeps the clock; its frame step never waits, and the port
// waits for the deadline (TSaverPort::WaitEvents).
#pragma once

#include <algorithm>
#include <chrono>

namespace Kestrino {

using TSteadyClock = std::chrono::steady_clock;
using TTimePoint = TSteadyClock::time_point;

inline constexpr std::chrono::milliseconds FrameInterval{33};

// The deadline after a frame that was due at Deadline and finished at Done.
constexpr TTimePoint NextFrameDeadline(TTimePoint Deadline, TTimePoint Done) {
  return std::max(Deadline + FrameInterval, Done);
}

class TFrameClock {
 public:
  // The first frame is due at First.
  explicit TFrameClock(TTimePoint First) : Next(First) {}

  TTimePoint Deadline() const { return Next; }
  bool Due(TTimePoint Now) const { return Now >= Next; }

  // A frame (or a tick that had nothing to draw) finished at Done.
  void FrameDone(TTimePoint Done) { Next = NextFrameDeadline(Next, Done); }

 private:
  TTimePoint Next;
};

}  // namespace Kestrino
