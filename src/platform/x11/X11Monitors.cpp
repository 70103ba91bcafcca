#include "platform/x11/X11Monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace Kestrino {

TMonitorList RandRMonitors(Display* D, int Screen) {
  int Events = 0, Errors = 0, Major = 0, Minor = 0;
  // XRRGetMonitors needs RandR 1.5, so 1.4 yields an empty list here while 1.5 and 2.0 go on.
  if (!XRRQueryExtension(D, &Events, &Errors) || !XRRQueryVersion(D, &Major, &Minor) || Major < 1 ||
      (Major == 1 && Minor < 5)) {
    return {};
  }
  int Count = 0;
  XRRMonitorInfo* Info = XRRGetMonitors(D, RootWindow(D, Screen), True, &Count);
  TMonitorList Monitors;
  for (int I = 0; I < Count; ++I) {
    const XRRMonitorInfo& M = Info[I];
    // Right and Bottom are exclusive: a monitor 1920 wide at x 1920 spans 1920 to 3840.
    Monitors.push_back({{M.x, M.y, M.x + M.width, M.y + M.height}, M.primary != False});
  }
  if (Info != nullptr) XRRFreeMonitors(Info);
  return Monitors;
}

TMonitorList XineramaHeads(Display* D) {
  int Events = 0, Errors = 0;
  if (!XineramaQueryExtension(D, &Events, &Errors) || !XineramaIsActive(D)) return {};
  int Count = 0;
  XineramaScreenInfo* Heads = XineramaQueryScreens(D, &Count);
  TMonitorList Monitors;
  for (int I = 0; I < Count; ++I) {
    const XineramaScreenInfo& H = Heads[I];
    // Xinerama has no primary flag, so the first head stands in as primary.
    Monitors.push_back({{H.x_org, H.y_org, H.x_org + H.width, H.y_org + H.height}, I == 0});
  }
  if (Heads != nullptr) XFree(Heads);
  return Monitors;
}

TMonitorList ScreenMonitors(Display* D, int Screen) {
  // The root window's own size, asked of the server: with Xinerama, RandR
  // may describe the first head alone, and its events (which
  // XRRUpdateConfiguration follows) give DisplayWidth that head's width.
  Window RootReturn = None;
  int X = 0, Y = 0;
  unsigned Width = 0, Height = 0, Border = 0, Depth = 0;
  XGetGeometry(D, RootWindow(D, Screen), &RootReturn, &X, &Y, &Width, &Height, &Border, &Depth);
  const TRect Root{0, 0, static_cast<int32_t>(Width), static_cast<int32_t>(Height)};
  // Any client may set a monitor anywhere (xrandr --setmonitor), far
  // outside the root or in thousands: only what lies on the root counts.
  const TMonitorList Outputs = ClipMonitors(RandRMonitors(D, Screen), Root);
  const TMonitorList Heads = ClipMonitors(XineramaHeads(D), Root);
  TMonitorList Believed = BelievedMonitors(Outputs, Heads, Root);
  if (Believed.empty()) Believed.push_back({Root, true});
  return Believed;
}

TX11MonitorWatch::TX11MonitorWatch(Display* ADisplay, int AScreen)
    : D(ADisplay), Root(RootWindow(ADisplay, AScreen)) {
  // Structure events of the root are this client's own choice: any number
  // of clients may ask for them.
  XSelectInput(D, Root, StructureNotifyMask);
  int Errors = 0;
  if (XRRQueryExtension(D, &RandREvents, &Errors)) {
    XRRSelectInput(D, Root, RRScreenChangeNotifyMask);
  } else {
    RandREvents = -1;
  }
}

bool TX11MonitorWatch::Changed(XEvent& E) {
  const bool Changes = (RandREvents >= 0 && E.type == RandREvents + RRScreenChangeNotify) ||
                       (E.type == ConfigureNotify && E.xconfigure.window == Root);
  if (Changes && RandREvents >= 0) XRRUpdateConfiguration(&E);
  return Changes;
}

}  // namespace Kestrino
