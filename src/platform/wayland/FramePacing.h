// Whether the compositor still shows any of the saver's surfaces, judged by
// their frame callbacks alone: a compositor stops calling back for a surface
// it does not show (an output hidden, or powered off), and says nothing
// else of it.
#pragma once

#include <chrono>
#include <vector>

#include "shell/FrameClock.h"

namespace Kestrino {

// How long a surface may wait for its frame callback before the compositor
// is taken not to show it.
inline constexpr std::chrono::milliseconds UnshownAfter = 4 * FrameInterval;

// A surface's frame callbacks as they stand.
struct TFramePacing {
  bool Awaiting = false;                       // committed, its callback not come yet
  TTimePoint CommittedAt{};                    // the last commit (when Awaiting)
  TTimePoint LastFrameAt = TTimePoint::min();  // the last callback; min() before the first
};

// True when at Now some surface has waited for its callback longer than
// UnshownAfter, and none is shown: none has had a callback within
// UnshownAfter, nor waits for one that is not overdue yet. (A surface with
// nothing to commit, such as a black one, neither shows nor hides the
// others.)
bool NoneShown(const std::vector<TFramePacing>& Surfaces, TTimePoint Now);

// When NoneShown may next turn true: a moment after the next overdue time
// or callback's freshness, of those not passed at Now; TTimePoint::max()
// when no time to come can make it.
TTimePoint NextShownCheck(const std::vector<TFramePacing>& Surfaces, TTimePoint Now);

}  // namespace Kestrino
