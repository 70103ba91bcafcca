#include "platform/wayland/FramePacing.h"

#include <algorithm>

namespace Kestrino {

bool NoneShown(const std::vector<TFramePacing>& Surfaces, TTimePoint Now) {
  bool AnyOverdue = false;
  for (const TFramePacing& S : Surfaces) {
    const bool Overdue = S.Awaiting && Now - S.CommittedAt > UnshownAfter;
    const bool Recent = S.LastFrameAt != TTimePoint::min() && Now - S.LastFrameAt <= UnshownAfter;
    if (S.Awaiting ? !Overdue : Recent) return false;
    AnyOverdue = AnyOverdue || Overdue;
  }
  return AnyOverdue;
}

TTimePoint NextShownCheck(const std::vector<TFramePacing>& Surfaces, TTimePoint Now) {
  // Only limits still ahead count: one passed already changes nothing more,
  // and waking for it again would wake at once, over and over.
  TTimePoint Next = TTimePoint::max();
  for (const TFramePacing& S : Surfaces) {
    if (S.Awaiting) {
      if (S.CommittedAt + UnshownAfter >= Now) Next = std::min(Next, S.CommittedAt + UnshownAfter);
    } else if (S.LastFrameAt != TTimePoint::min() && S.LastFrameAt + UnshownAfter >= Now) {
      Next = std::min(Next, S.LastFrameAt + UnshownAfter);
    }
  }
  // A millisecond past the moment, so that it has passed when looked at.
  return Next == TTimePoint::max() ? Next : Next + std::chrono::milliseconds(1);
}

}  // namespace Kestrino
