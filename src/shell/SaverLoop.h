// The saver's run loop, written once for every front end and run mode: the
// full-screen saver, the preview, the hack and kestrino-render's pictures.
//
// It owns the frame clock (FrameClock.h: a frame every FrameInterval, a
// late frame delaying the next rather than frames queueing up), the resume
// rule (when the window is seen again after the display was off or the
// window wholly covered, the scenes go on from where they stopped, their
// frames counted from then, with no burst to catch up), the monitors'
// settle (a burst of changes is read once, MonitorsSettle after the last),
// the -fps meter, and it hands the window's events to the window's
// handlers (TForm1, Unit1.h), which keep the dirty rectangles and the
// dismissal. The platform only translates, through its port (TSaverPort,
// Platform.h).
//
// A front end whose platform waits for it calls Run; one whose platform
// calls it (a page's animation frames) calls Start once, Handle for each
// event as it comes, and Step whenever the page lets it, until Ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/FrameClock.h"
#include "shell/FrameMeter.h"
#include "shell/Platform.h"
#include "shell/RunContext.h"
#include "shell/Unit1.h"

namespace Kestrino {

// How long the monitors must stay unchanged before the saver rebuilds for
// them: a new layout arrives as a burst of events (a screen size, then each
// monitor), and one rebuild for the burst is enough.
inline constexpr std::chrono::milliseconds MonitorsSettle{100};

class TSaverLoop {
 public:
  // Context, Os and Port outlive the loop.
  TSaverLoop(const TRunContext& Context, TOsServices& Os, TSaverPort& Port);

  // Runs the window until the saver ends: Start, then waits for events and
  // steps until Ended.
  void Run();

  // Makes the window's state (TForm1::FormCreate). Once, before the rest.
  void Start();
  // One event of the window.
  void Handle(const TSaverEvent& Event);
  // Does what is due at Port.Now(): a rebuild asked for, the monitors read
  // once settled, a frame. Never waits. Returns when it is next due
  // (TTimePoint::max() when only an event can make anything due).
  TTimePoint Step();
  // Whether the saver has ended: dismissed, or the port said Close.
  bool Ended() const { return Closed || Form.Closed(); }

  TForm1& Window() { return Form; }
  // The frames drawn so far, and their own time in all (the steady clock's,
  // whatever clock the port runs on), in milliseconds.
  int32_t Frames() const { return FrameCount; }
  double FramesMilliseconds() const { return FramesMs; }

 private:
  TTimePoint NextDue() const;
  // A frame at Now, shown.
  void Frame();
  // While the password dialog is up: a frame when one is due, unless a
  // frame is under way (a fault's message box inside it, say).
  void FrameWhileChecking();

  const TRunContext& Context;
  TSaverPort& Port;
  TForm1 Form;
  TFrameClock Clock;
  TFrameMeter Meter;
  // When the monitors, changed, are read again; nothing while unchanged.
  std::optional<TTimePoint> MonitorsSettled;
  bool RebuildDue = false;  // a Resize: the picture and scenes anew now
  bool WasShowing = true;
  bool Closed = false;
  bool InFrame = false;
  int32_t FrameCount = 0;
  double FramesMs = 0;
  std::vector<TSaverEvent> Events;
};

}  // namespace Kestrino
