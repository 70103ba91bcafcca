/*
 * Turns the monitor rectangles a platform reports into the rectangles that scenes are drawn in.
 * ClipMonitors cuts the reports to the screen and passes them through OrderMonitors, which puts
 * the primary first; SceneRects relies on that order and takes the front entry as the primary.
 * Right and Bottom lie just outside a rectangle, so two that only touch share no pixel. The
 * functions keep no state between calls.
 */
#include "shell/Monitors.h"

#include <algorithm>

namespace Kestrino {

bool IsEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Rectangles that do not meet give crossed edges, not zeros: spans 0 to 10 and 20 to 30 give Left
// 20 and Right 10. Test the result with IsEmpty before using its sides.
TRect Intersect(const TRect& A, const TRect& B) {
  return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
}

TMonitorList OrderMonitors(TMonitorList Monitors) {
  TMonitorList Kept;
  for (const TMonitor& M : Monitors) {
    if (IsEmpty(M.Rect)) continue;
    const auto Same =
        std::find_if(Kept.begin(), Kept.end(), [&](const TMonitor& K) { return K.Rect == M.Rect; });
    if (Same == Kept.end()) {
      Kept.push_back(M);
    } else {
      // The dropped repeat may be the one marked primary, so its flag passes to the entry kept.
      Same->Primary = Same->Primary || M.Primary;
    }
  }
  std::stable_sort(Kept.begin(), Kept.end(), [](const TMonitor& A, const TMonitor& B) {
    if (A.Primary != B.Primary) return A.Primary;
    if (A.Rect.Top != B.Rect.Top) return A.Rect.Top < B.Rect.Top;
    return A.Rect.Left < B.Rect.Left;
  });
  // One primary at most: the first.
  for (size_t I = 0; I < Kept.size(); ++I) Kept[I].Primary = I == 0;
  return Kept;
}

TMonitorList ClipMonitors(const TMonitorList& Monitors, const TRect& Screen) {
  TMonitorList Clipped;
  for (const TMonitor& M : Monitors) {
    const TRect R = Intersect(M.Rect, Screen);
    if (!IsEmpty(R)) Clipped.push_back({R, M.Primary});
  }
  // Ordering comes after the cut because clipping can make two rectangles equal or remove the
  // primary, and before the resize so that the primary is not among those dropped.
  Clipped = OrderMonitors(std::move(Clipped));
  if (Clipped.size() > MaxMonitors) Clipped.resize(MaxMonitors);
  return Clipped;
}

TRect MonitorBounds(const TMonitorList& Monitors) {
  if (Monitors.empty()) return {};
  TRect B = Monitors.front().Rect;
  for (const TMonitor& M : Monitors) {
    B = {std::min(B.Left, M.Rect.Left), std::min(B.Top, M.Rect.Top),
         std::max(B.Right, M.Rect.Right), std::max(B.Bottom, M.Rect.Bottom)};
  }
  return B;
}

std::vector<TRect> SceneRects(const TMonitorList& Monitors, TMonitorMode Mode) {
  if (Monitors.empty()) return {};
  switch (Mode) {
    case mmSpan:
      return {MonitorBounds(Monitors)};
    case mmPrimary:
      return {Monitors.front().Rect};
    default: {
      std::vector<TRect> Rects;
      for (const TMonitor& M : Monitors) {
        for (const TRect& R : Rects) {
          if (!IsEmpty(Intersect(R, M.Rect))) return {MonitorBounds(Monitors)};
        }
        Rects.push_back(M.Rect);
      }
      return Rects;
    }
  }
}

int64_t CoveredArea(const TMonitorList& Monitors, const TRect& Screen) {
  // The union, cell by cell of the grid the rectangles' edges make: a cell
  // is covered whole or not at all.
  std::vector<TRect> Parts;
  std::vector<int32_t> Xs, Ys;
  for (const TMonitor& M : Monitors) {
    const TRect R = Intersect(M.Rect, Screen);
    if (IsEmpty(R)) continue;
    Parts.push_back(R);
    Xs.insert(Xs.end(), {R.Left, R.Right});
    Ys.insert(Ys.end(), {R.Top, R.Bottom});
  }
  for (std::vector<int32_t>* V : {&Xs, &Ys}) {
    std::sort(V->begin(), V->end());
    V->erase(std::unique(V->begin(), V->end()), V->end());
  }
  int64_t Area = 0;
  for (size_t I = 0; I + 1 < Xs.size(); ++I) {
    for (size_t J = 0; J + 1 < Ys.size(); ++J) {
      const bool Covered = std::any_of(Parts.begin(), Parts.end(), [&](const TRect& R) {
        return R.Left <= Xs[I] && Xs[I + 1] <= R.Right && R.Top <= Ys[J] && Ys[J + 1] <= R.Bottom;
      });
      if (Covered) Area += int64_t{Xs[I + 1] - Xs[I]} * (Ys[J + 1] - Ys[J]);
    }
  }
  return Area;
}

// Returns a reference to one of the arguments, so both lists must outlive its use.
const TMonitorList& BelievedMonitors(const TMonitorList& Outputs, const TMonitorList& Heads,
                                     const TRect& Screen) {
  if (Outputs.empty()) return Heads;
  if (Heads.size() > Outputs.size()) {
    // Pixels that some head shows and no output does.
    TMonitorList Both = Heads;
    Both.insert(Both.end(), Outputs.begin(), Outputs.end());
    // On a screen holding both, one 1920x1080 output against two such heads side by side compares
    // 4147200 with 2073600, and Heads wins; a second head that merely repeats the first adds no
    // area, and Outputs stays.
    if (CoveredArea(Both, Screen) > CoveredArea(Outputs, Screen)) return Heads;
  }
  return Outputs;
}

TRect RelativeTo(const TRect& Rect, const TRect& Origin) {
  return {Rect.Left - Origin.Left, Rect.Top - Origin.Top, Rect.Right - Origin.Left,
          Rect.Bottom - Origin.Top};
}

}  // namespace Kestrino
