// What the ports onto a window another program owns share: the preview's
// host window and the hack's window (xscreensaver's, or any the hack is
// given). The saver draws into such a window but makes nothing of its own
// there: no window, no input, no place or stacking of its own.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/x11/X11Picture.h"
#include "shell/Platform.h"

namespace Kestrino {

class TX11HostPort : public TSaverPort {
 public:
  // Target exists, and Attributes are its own; Display stays open while
  // the port lives.
  TX11HostPort(Display* ADisplay, Window ATarget, const XWindowAttributes& Attributes)
      : D(ADisplay), Target(ATarget), TargetVisual(Attributes.visual), Depth(Attributes.depth) {}
  ~TX11HostPort() override;

  TWindowHandle Handle() override { return Target; }
  // The saver takes no input in another program's window.
  std::optional<TPoint> Pointer() override { return std::nullopt; }
  // In the window's own visual and depth.
  TBitmapView MakePicture(int32_t Width, int32_t Height) override;
  // The window stays where its owner put it.
  void CoverScreen(const TRect&) override {}
  // No picture: nothing more of ours is drawn into the window. Why goes to
  // stderr, which xscreensaver shows.
  void CoverPlainly(const TRect& Screen, const std::string& Why, bool Tell) override;
  void AwaitPicture() override {
    if (Picture) Picture->AwaitRead();
  }

 protected:
  Display* const D;
  const Window Target;
  std::unique_ptr<TX11Picture> Picture;

 private:
  Visual* const TargetVisual;
  const int Depth;
};

}  // namespace Kestrino
