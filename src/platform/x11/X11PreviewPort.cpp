#include "platform/x11/X11PreviewPort.h"

#include <algorithm>
#include <chrono>

namespace Kestrino {
namespace {

// How often the map state of a window not shown yet is looked at.
constexpr std::chrono::milliseconds HiddenLook{20};

}  // namespace

TX11PreviewPort::TX11PreviewPort(Display* ADisplay, Window ATarget,
                                 const XWindowAttributes& Attributes)
    : TX11HostPort(ADisplay, ATarget, Attributes) {
  // Structure events only: they tell of unmapping and destruction.
  TX11ErrorTrap Trap(D);
  XSelectInput(D, Target, StructureNotifyMask);
}

std::unique_ptr<TX11PreviewPort> TX11PreviewPort::Open(Display* D, TWindowHandle Id) {
  XWindowAttributes A;
  const Window W = static_cast<Window>(Id);
  if (!QueryWindow(D, W, A)) return nullptr;
  return std::make_unique<TX11PreviewPort>(D, W, A);
}

TMonitorList TX11PreviewPort::Monitors() {
  XWindowAttributes A;
  if (!QueryWindow(D, Target, A)) return {{TRect{}, true}};
  int X = 0, Y = 0;
  Window Child;
  TX11ErrorTrap Trap(D);
  XTranslateCoordinates(D, Target, A.root, 0, 0, &X, &Y, &Child);
  return {{TRect{X, Y, X + A.width, Y + A.height}, true}};
}

void TX11PreviewPort::Present(const std::vector<TRect>& Parts, const std::string&) {
  if (!Picture) return;
  // The window may be gone by now; that shows at the next wait.
  TX11ErrorTrap Trap(D);
  Picture->Put(Parts);
}

bool TX11PreviewPort::Viewable() {
  XWindowAttributes A;
  return QueryWindow(D, Target, A) && A.map_state == IsViewable;
}

void TX11PreviewPort::WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) {
  // Once shown the window is looked at after each wait, just before the
  // frame the deadline is for.
  bool Look = !Looked;
  Looked = true;
  for (;;) {
    while (XPending(D) > 0) {
      XEvent E;
      XNextEvent(D, &E);
      if (E.type == DestroyNotify && E.xdestroywindow.window == Target) Destroyed = true;
    }
    if (Destroyed) {
      Events.push_back({TSaverEventKind::Close});
      return;
    }
    if (Look) {
      const bool Visible = Viewable();
      if (!Shown && Visible) {
        Shown = true;
        Events.push_back({TSaverEventKind::Activated});
      } else if (Shown && !Visible) {
        Events.push_back({TSaverEventKind::Close});
      }
    }
    const TTimePoint Now = TSteadyClock::now();
    if (!Events.empty() || Now >= Deadline) return;
    const TSteadyClock::duration Slice = Shown ? TSteadyClock::duration(FrameInterval) : HiddenLook;
    WaitForEvents(D, std::min<TSteadyClock::duration>(Deadline - Now, Slice));
    Look = true;
  }
}

}  // namespace Kestrino
