// The monitors of an X screen, and the events that tell of their changes.
//
// A server reports its monitors in two ways: RandR 1.5 lists them, with the
// primary one flagged, and Xinerama lists its heads, the first being the
// primary. The two usually agree. Where they do not (a nested server whose
// RandR knows a single output while its Xinerama shows every head), the
// shell's BelievedMonitors chooses; a server with neither is one monitor,
// the whole screen.
#pragma once

#include <X11/Xlib.h>

#include "shell/Monitors.h"

namespace Kestrino {

// RandR 1.5's active monitors of Screen, in root-window coordinates, with
// the primary flag; none when the server has no RandR 1.5.
TMonitorList RandRMonitors(Display* D, int Screen);

// Xinerama's heads, the first one primary; none when the server has no
// active Xinerama.
TMonitorList XineramaHeads(Display* D);

// The monitors of Screen the saver believes in, in root-window coordinates,
// each within the root window (ClipMonitors): at least one.
TMonitorList ScreenMonitors(Display* D, int Screen);

// Tells which events say that the monitors of a screen may have changed.
// RandR sends RRScreenChangeNotify when the screen's size, modes or outputs
// change; a RandR 1.5 monitor that is set or deleted (xrandr --setmonitor)
// shows only as a ConfigureNotify of the root window, so both are watched.
class TX11MonitorWatch {
 public:
  // Asks for both kinds of event on the root window of Screen.
  TX11MonitorWatch(Display* D, int Screen);

  // Whether E is one of them. Xlib's own idea of the screen's size
  // (DisplayWidth, DisplayHeight) is brought up to date by it.
  bool Changed(XEvent& E);

 private:
  Display* const D;
  const Window Root;
  int RandREvents = -1;  // RandR's first event code; -1 without RandR
};

}  // namespace Kestrino
