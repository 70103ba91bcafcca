#include "shell/SaverLoop.h"

#include <algorithm>

namespace Kestrino {

TSaverLoop::TSaverLoop(const TRunContext& AContext, TOsServices& Os, TSaverPort& APort)
    : Context(AContext), Port(APort), Form(AContext, Os, APort), Clock(APort.Now()) {
  Form.WhileChecking = [this] { FrameWhileChecking(); };
}

void TSaverLoop::Start() {
  Form.FormCreate();
  if (Context.ShowFps) Form.Caption = Meter.Caption();
  Clock = TFrameClock(Port.Now() + FrameInterval);
}

void TSaverLoop::Run() {
  Start();
  TTimePoint Deadline = NextDue();
  while (!Ended()) {
    Events.clear();
    Port.WaitEvents(Deadline, Events);
    for (const TSaverEvent& E : Events) {
      if (Ended()) break;
      Handle(E);
    }
    if (!Ended()) Deadline = Step();
  }
}

void TSaverLoop::Handle(const TSaverEvent& Event) {
  switch (Event.Kind) {
    case TSaverEventKind::Activated:
      // Shown, or active again: the scenes are built afresh and shown, their
      // first frame one interval later.
      Port.AwaitPicture();
      Form.FormActivate();
      Form.FormPaint();
      Clock = TFrameClock(Port.Now() + FrameInterval);
      break;
    case TSaverEventKind::Key:
      if (Event.Flag) Form.FormKeyPress();
      break;
    case TSaverEventKind::Button:
      Form.FormMouseDown();
      break;
    case TSaverEventKind::Motion:
      Form.FormMouseMove(Event.At.X, Event.At.Y);
      break;
    case TSaverEventKind::Paint:
      Port.AwaitPicture();
      Form.FormPaint();
      break;
    case TSaverEventKind::Obscured:
      Form.ObscuredChanged(Event.Flag);
      break;
    case TSaverEventKind::DisplayPower:
      Form.DisplayPowerChanged(Event.Flag);
      break;
    case TSaverEventKind::MonitorsChanged:
      MonitorsSettled = Port.Now() + MonitorsSettle;
      break;
    case TSaverEventKind::Resize:
      // Only the last of a burst counts: the rebuild waits for the step.
      RebuildDue = true;
      break;
    case TSaverEventKind::Close:
      Closed = true;
      break;
  }
}

TTimePoint TSaverLoop::NextDue() const {
  TTimePoint Due = MonitorsSettled.value_or(TTimePoint::max());
  if (Form.Showing()) Due = std::min(Due, Clock.Deadline());
  return Due;
}

TTimePoint TSaverLoop::Step() {
  if (Ended()) return TTimePoint::max();
  const TTimePoint Now = Port.Now();
  if (RebuildDue) {
    RebuildDue = false;
    Port.AwaitPicture();
    Form.MonitorsChanged();
  }
  if (MonitorsSettled && Now >= *MonitorsSettled) {
    MonitorsSettled.reset();
    // Events that change nothing the saver shows (a screen resized to the
    // size it had, a monitor renamed) rebuild nothing.
    if (OrderMonitors(Port.Monitors()) != Form.MonitorList()) {
      Port.AwaitPicture();
      Form.MonitorsChanged();
    }
  }
  if (!Form.Showing()) {
    WasShowing = false;
    return NextDue();
  }
  if (!WasShowing) {
    // Seen again: the frames are counted from now, and the window shows
    // the last picture until the next frame.
    WasShowing = true;
    Clock = TFrameClock(Now);
    Port.AwaitPicture();
    Form.FormPaint();
  }
  if (Clock.Due(Now)) Frame();
  return NextDue();
}

void TSaverLoop::Frame() {
  InFrame = true;
  const TSteadyClock::time_point Began = TSteadyClock::now();
  Port.AwaitPicture();
  const bool Drawn = Form.Timer1Timer();
  const double Ms = std::chrono::duration<double, std::milli>(TSteadyClock::now() - Began).count();
  if (Drawn) {
    ++FrameCount;
    FramesMs += Ms;
    if (Context.ShowFps) {
      Meter.FrameDone(Ms);
      Form.Caption = Meter.Caption();
    }
  }
  Clock.FrameDone(Port.Now());
  InFrame = false;
}

void TSaverLoop::FrameWhileChecking() {
  if (InFrame || Ended() || !Form.Showing()) return;
  if (Clock.Due(Port.Now())) Frame();
}

}  // namespace Kestrino
