// The full-screen saver on a Wayland compositor, as the port the shell's
// run loop drives (TSaverPort, Platform.h): a surface on each output
// (WaylandSurface.h), the seat's input (WaylandSeat.h).
//
// The monitors are the outputs in device pixels, laid out as
// LayOutOutputs places them; the picture is memory of the port's own, and
// each present copies what changed into the surfaces' buffers as the
// compositor's frame callbacks let it. When no surface has had a frame
// callback for a few frame intervals (every output hidden or powered off)
// the loop is told the window is wholly covered (Obscured), and stops
// drawing until a callback comes again. Where the compositor tells the
// outputs' power (zwlr_output_power_v1), the loop hears it as the display's
// (DisplayPower: on while any output is).
//
// The window is active at its first showing, and again whenever the
// keyboard comes back to one of its surfaces after none of them had it.
// While the password check runs (the cursor count raised) the layer
// surfaces take no keys, so that the check's own dialog gets them; they
// stay on the overlay layer, covering the screen.
//
// There is no window handle (Handle is 0) and no pointer position until the
// pointer first enters a surface (Pointer is nothing). Wayland gives a
// client no way to draw text but its own, and the core draws none: the -fps
// line goes to stderr, about once a second.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/PosixServices.h"
#include "platform/wayland/FramePacing.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandSeat.h"
#include "platform/wayland/WaylandSurface.h"
#include "render/Bitmap.h"
#include "shell/Platform.h"

namespace Kestrino {

class TWaylandSaverPort : public TSaverPort {
 public:
  // Display is connected and outlives the port; so does Os. Makes a
  // surface on every output and waits until each is configured.
  TWaylandSaverPort(TWaylandDisplay& ADisplay, TPosixServices& AOs);
  ~TWaylandSaverPort() override;
  TWaylandSaverPort(const TWaylandSaverPort&) = delete;
  TWaylandSaverPort& operator=(const TWaylandSaverPort&) = delete;

  TWindowHandle Handle() override { return 0; }
  TMonitorList Monitors() override;
  std::optional<TPoint> Pointer() override { return std::nullopt; }
  TBitmapView MakePicture(int32_t Width, int32_t Height) override;
  void CoverScreen(const TRect& Screen) override;
  void Present(const std::vector<TRect>& Parts, const std::string& Caption) override;
  void CoverPlainly(const TRect& Screen, const std::string& Why, bool Tell) override;
  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override;

 private:
  void Listen(TWaylandSeat& Seat);
  void AddSurface(TWaylandOutput& Output);
  void RemoveSurface(const TWaylandOutput& Output);
  void Configure();
  void FlushAll();
  void Upkeep(TTimePoint Now);
  std::vector<TFramePacing> Pacing() const;
  bool Dispatch(int TimeoutMs);
  void FocusSettled();
  void PowerChanged();
  void CursorCountChanged(int Count);
  TWaylandSurface* Find(wl_surface* Surface);

  TWaylandDisplay& Display;
  TPosixServices& Os;
  std::vector<std::unique_ptr<TWaylandSurface>> Surfaces;
  TBitmap Picture;
  TRect PictureAt;                   // the picture's rectangle of the layout
  std::vector<TSaverEvent> Pending;  // told by the listeners, not handed over yet
  std::set<wl_surface*> Focused;     // our surfaces that have the keyboard
  bool EverFocused = false, FocusLost = false;
  bool Activated = false;
  bool ToldUnshown = false;  // Obscured(true) told, no callback since
  bool Lost = false;         // the connection is gone
  bool Reshaped = false;     // a surface to make or to drop
  bool PoweredOn = true;     // as last told (DisplayPower)
  int LastCount = 0;
  bool WantInput = true;
  TTimePoint CaptionAt{};
};

}  // namespace Kestrino
