// The monitors a saver covers, and the scenes it shows on them.
//
// A front end lists the monitors as the platform reports them, in
// virtual-screen coordinates (which may be negative left of or above the
// primary monitor). The shell orders them, chooses the scenes' rectangles
// by the Monitors setting, and gives each scene its seed.
#pragma once

#include <cstdint>
#include <vector>

#include "render/Bitmap.h"

namespace Kestrino {

struct TMonitor {
  TRect Rect;  // in virtual-screen pixels
  bool Primary = false;
  friend bool operator==(const TMonitor&, const TMonitor&) = default;
};

using TMonitorList = std::vector<TMonitor>;

// The largest display picture, in pixels a side. kestrino-render draws none
// larger, and a saver whose monitors span more covers the screen plainly
// (black) instead of drawing: one such picture already takes a gigabyte.
inline constexpr int32_t MaxDisplaySide = 16384;

// The narrowest and lowest display a scene is built for (Initialize,
// Scene.h), in pixels; on a thinner one the camera cannot be set up and the
// set-up faults.
inline constexpr int32_t MinSceneSide = 2;

// The most monitors a layout may hold. Every monitor has a scene of its
// own, with pictures and a thread's share of work: kestrino-render refuses
// more, and a saver keeps the first ones in OrderMonitors' order.
inline constexpr size_t MaxMonitors = 64;

// The Monitors setting.
enum TMonitorMode : uint8_t {
  mmEach = 0,     // a scene on each monitor, sized to it
  mmSpan = 1,     // one scene across the bounding rectangle of all monitors
  mmPrimary = 2,  // a scene on the primary monitor, the others black
};

// The mode a settings byte stands for: values beyond mmPrimary are mmEach,
// the default.
constexpr TMonitorMode MonitorModeOf(uint8_t Byte) {
  return Byte <= mmPrimary ? static_cast<TMonitorMode>(Byte) : mmEach;
}

// The monitors in the order scenes are numbered: the primary first, then
// the others from the top down and, at equal tops, from left to right.
// Empty rectangles and repeats of a rectangle already listed (cloned
// outputs) are dropped. When no monitor is primary, the first in that
// order becomes so.
TMonitorList OrderMonitors(TMonitorList Monitors);

// The monitors a display server reports, bounded to what a saver can cover:
// each cut to Screen (the root window, the virtual screen), those left
// empty dropped, then ordered as OrderMonitors orders them and cut to the
// first MaxMonitors. A monitor the server places partly or wholly outside
// the screen shows no pixel there.
TMonitorList ClipMonitors(const TMonitorList& Monitors, const TRect& Screen);

// The smallest rectangle holding every monitor; empty for no monitor.
TRect MonitorBounds(const TMonitorList& Monitors);

// The scenes' rectangles for Mode, for monitors in the order OrderMonitors
// gives: each monitor's, the bounds of all, or the primary's. Monitors that
// overlap one another in part (outputs placed over each other) cannot each
// have a scene of its own, as two scenes would draw the same pixels: they get
// one scene across all, as if Mode were mmSpan.
std::vector<TRect> SceneRects(const TMonitorList& Monitors, TMonitorMode Mode);

// The seed of scene Index in a run seeded RunSeed:
//
//   RunSeed + Index x 0x9E3779B9 (mod 2^32)
//
// Scene 0, on the primary monitor, takes the run's seed itself, so a run on
// one monitor is the run it always was. The step is odd, so no two of the
// first 2^32 scenes share a seed, and a run is repeated from its seed alone.
constexpr uint32_t SceneSeed(uint32_t RunSeed, int32_t Index) {
  return RunSeed + static_cast<uint32_t>(Index) * 0x9E3779B9u;
}

// How many pixels of Screen the monitors show (each pixel once, however many
// monitors show it).
int64_t CoveredArea(const TMonitorList& Monitors, const TRect& Screen);

// Of two reports of the same screen's monitors, the one to believe: Heads
// when it lists more monitors than Outputs and shows pixels of Screen that
// Outputs leaves dark, else Outputs (or Heads, when Outputs is empty). X11
// servers answer through RandR (Outputs) and Xinerama (Heads), and nested
// servers do not always make the two agree.
const TMonitorList& BelievedMonitors(const TMonitorList& Outputs, const TMonitorList& Heads,
                                     const TRect& Screen);

// Whether R holds no pixel.
bool IsEmpty(const TRect& R);
// The pixels both A and B hold (empty, by IsEmpty, when none).
TRect Intersect(const TRect& A, const TRect& B);

// Rect moved by (-Origin.Left, -Origin.Top): from virtual-screen
// coordinates into those of a picture whose top-left is at Origin.
TRect RelativeTo(const TRect& Rect, const TRect& Origin);

}  // namespace Kestrino
