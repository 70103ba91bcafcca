#include "platform/headless/HeadlessPort.h"

#include <algorithm>
#include <utility>

namespace Kestrino {

THeadlessPort::THeadlessPort(TMonitorList AMonitors, int32_t AFrames, TPictureSink ASink)
    : Given(std::move(AMonitors)), Frames(AFrames), Sink(std::move(ASink)) {}

TBitmapView THeadlessPort::MakePicture(int32_t Width, int32_t Height) {
  Picture.SetSize(Width, Height);
  return Picture;
}

void THeadlessPort::Present(const std::vector<TRect>&, const std::string&) {
  // The whole picture goes to the sink, whatever part of it changed: the
  // files are whole pictures. A present before the last was delivered
  // (none in a run without input) is delivered first.
  Deliver();
  Pending = Presents++;
}

void THeadlessPort::CoverPlainly(const TRect&, const std::string& Reason, bool) { Why = Reason; }

void THeadlessPort::Deliver() {
  if (!Pending) return;
  const int32_t Frame = *Pending;
  Pending.reset();
  if (!Sink(Picture, Covered, Frame)) SinkRefused = true;
}

void THeadlessPort::WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) {
  Deliver();
  if (!Shown) {
    Shown = true;
    Events.emplace_back(TSaverEventKind::Activated);
    return;
  }
  // The background and Frames frames are out, or the run cannot go on. A
  // wait without a deadline would never end either: nothing here sends an
  // event.
  if (Failed() || Presents > Frames || Deadline == TTimePoint::max()) {
    Events.emplace_back(TSaverEventKind::Close);
    return;
  }
  Clock = std::max(Clock, Deadline);
}

}  // namespace Kestrino
