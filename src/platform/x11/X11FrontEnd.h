// The X11 front end of the saver's run modes: the full-screen window, the
// preview, the settings dialog, and how they reach the display.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "platform/posix/PosixServices.h"
#include "shell/SaverMain.h"

namespace Kestrino {

class TX11FrontEnd : public TFrontEnd {
 public:
  explicit TX11FrontEnd(TPosixServices& AOs) : Os(AOs) {}
  ~TX11FrontEnd() override;

  // Connects to $DISPLAY once; false, with the reason on stderr, when it
  // cannot, or when the saver cannot draw on its screen.
  bool OpenDisplay();
  Display* Connection() const { return D; }
  // Whether $DISPLAY can be connected to at all, the reason on stderr when
  // not; for the settings dialog, which makes its own connection (FLTK's,
  // whose own complaint would be a bare "Can't open display:") and draws
  // on any visual.
  bool CanReachDisplay();

  void RunSettingsDialog() override;
  // Null when the display cannot be opened (the reason on stderr).
  std::unique_ptr<TSaverPort> SaverPort() override;
  std::unique_ptr<TSaverPort> PreviewPort(TWindowHandle Window) override;
  void ReportError(const std::string& Message) override;

 private:
  TPosixServices& Os;
  Display* D = nullptr;
};

}  // namespace Kestrino
