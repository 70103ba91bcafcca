// The saver without a display: a port (TSaverPort) and OS services for the
// shell's run loop that draw into memory and hand each picture the loop
// presents to the program, on a clock of their own. kestrino-render runs
// the saver's own loop (TSaverLoop, in rmHack) over them, so its frames are
// the saver's by construction: the same scenes, the same seeds, the same
// frame after frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "shell/FrameClock.h"
#include "shell/Monitors.h"
#include "shell/NoDesktopServices.h"
#include "shell/Platform.h"

namespace Kestrino {

// A picture the loop presented: all of the display picture, Screen (the
// rectangle of the virtual screen it covers, the monitors' bounds) and
// which one it is: 0 the scenes as built (the activation's paint), K the
// K-th frame. True to go on; false ends the run (the port's Failed).
using TPictureSink = std::function<bool(TBitmapView Picture, const TRect& Screen, int32_t Frame)>;

// A window without a display over the given monitors, for a run of Frames
// frames. Its clock is virtual: every wait moves it to the wait's deadline
// at once, so frames come back to back, as fast as they are drawn, while
// the loop sees them FrameInterval apart. It sends no input.
//
// The sink is called for each picture in the wait after its present, not
// in the present itself: what it does (writing files) is none of the
// frame's own time, which the loop measures. The first wait gives
// Activated; the wait after the last frame's picture gives Close, and so
// does any wait once the sink refused a picture or the scenes could not be
// drawn (CoverPlainly).
class THeadlessPort : public TSaverPort {
 public:
  // Monitors: at least one (the first the primary); Frames >= 0.
  THeadlessPort(TMonitorList AMonitors, int32_t AFrames, TPictureSink ASink);

  TWindowHandle Handle() override { return 0; }
  TMonitorList Monitors() override { return Given; }
  std::optional<TPoint> Pointer() override { return std::nullopt; }
  TBitmapView MakePicture(int32_t Width, int32_t Height) override;
  void CoverScreen(const TRect& Screen) override { Covered = Screen; }
  void Present(const std::vector<TRect>& Parts, const std::string& Caption) override;
  void CoverPlainly(const TRect& Screen, const std::string& Why, bool Tell) override;
  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override;
  void AwaitPicture() override { Deliver(); }
  TTimePoint Now() override { return Clock; }

  // Whether the run ended before its last frame: the sink refused a
  // picture, or the scenes could not be drawn.
  bool Failed() const { return SinkRefused || !Why.empty(); }
  // Why the scenes could not be drawn (CoverPlainly's reason); empty when
  // they could.
  const std::string& Unshowable() const { return Why; }

 private:
  // Hands the picture presented last to the sink, once.
  void Deliver();

  const TMonitorList Given;
  const int32_t Frames;
  const TPictureSink Sink;
  TBitmap Picture;
  TRect Covered;
  TTimePoint Clock{};
  bool Shown = false;
  // The presents so far, and the one the sink has still to see.
  int32_t Presents = 0;
  std::optional<int32_t> Pending;
  bool SinkRefused = false;
  std::string Why;
};

// The OS services of a run without a display: the settings file it names,
// Cpus processors for the scenes, no cursor.
class THeadlessServices : public TNoDesktopServices {
 public:
  // File outlives the services; Cpus >= 1.
  THeadlessServices(TSettingsFile& AFile, int32_t ACpus) : File(AFile), Cpus(ACpus) {}

  void ShowCursor(bool) override {}
  TSettingsFile& SettingsFile() override { return File; }
  int32_t UsableCpus() override { return Cpus; }

 private:
  TSettingsFile& File;
  const int32_t Cpus;
};

}  // namespace Kestrino
