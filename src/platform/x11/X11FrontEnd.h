// The X11 front end of the saver's run modes: the full-screen window, the
// preview host, and how both reach the display.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "platform/posix/PosixServices.h"
#include "platform/x11/X11Picture.h"
#include "shell/SaverMain.h"

namespace Kestrino {

// The host's preview window, by id. It never selects anything but structure
// events on a window that belongs to another client.
class TX11PreviewHost : public TPreviewHost {
 public:
  explicit TX11PreviewHost(Display* ADisplay) : D(ADisplay) {}
  bool IsVisible(TWindowHandle Window) override;
  bool Exists(TWindowHandle Window) override;
  TRect WindowRect(TWindowHandle Window) override;
  void CopyToWindow(TWindowHandle Window, const TBitmap& Display, const TRect& Rect) override;
  void ProcessMessages() override;
  void WaitUntil(TTimePoint Deadline) override;

 private:
  void Watch(Window W);

  Display* D;
  Window Watched = None;
  bool Destroyed = false;
  bool LastVisible = true;
  std::unique_ptr<TX11Picture> Picture;
};

class TX11FrontEnd : public TFrontEnd {
 public:
  TX11FrontEnd(TPosixServices& AOs, bool AShowFps) : Os(AOs), ShowFps(AShowFps) {}
  ~TX11FrontEnd() override;

  // Connects to $DISPLAY once; false, with the reason on stderr, when it
  // cannot.
  bool OpenDisplay();
  Display* Connection() const { return D; }

  void RunSettingsDialog(TSaverGlobals& G) override;
  void RunSaverWindow(TSaverGlobals& G) override;
  TPreviewHost& PreviewHost() override;
  void ReportError(const std::string& Message) override;

 private:
  TPosixServices& Os;
  const bool ShowFps;
  Display* D = nullptr;
  std::unique_ptr<TX11PreviewHost> Preview;
};

}  // namespace Kestrino
