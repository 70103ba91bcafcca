// The preview on X11: the host's window, by id, as the port the shell's run
// loop drives (RunPreview, SaverMain.h).
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/X11HostPort.h"

namespace Kestrino {

// The host's preview window. It asks for nothing but structure events on the
// window, which belongs to another client and which any number of clients
// may watch so. The window is activated when it is first viewable, and the
// preview ends (Close) when it is hidden after being shown, or destroyed.
// A parent's unmap sends the child no event, so its state is looked at
// every ~20 ms while the window waits to be shown, and before every frame
// once it shows.
class TX11PreviewPort : public TX11HostPort {
 public:
  // Window must exist (Open).
  TX11PreviewPort(Display* ADisplay, Window ATarget, const XWindowAttributes& Attributes);
  // The preview of the window Id; null when Id names no window.
  static std::unique_ptr<TX11PreviewPort> Open(Display* D, TWindowHandle Id);

  // The window's rectangle on the root.
  TMonitorList Monitors() override;
  // Copies Parts (the window's extent of the picture, which is one pixel
  // larger each way); the miniature has no -fps line.
  void Present(const std::vector<TRect>& Parts, const std::string& Caption) override;
  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override;

 private:
  bool Viewable();

  bool Destroyed = false;  // told by DestroyNotify
  bool Looked = false;     // the first wait looks at the window at once
  bool Shown = false;      // viewable since the first wait, and told so
};

}  // namespace Kestrino
