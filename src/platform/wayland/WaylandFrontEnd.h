// The Wayland front end of the full-screen saver. The other run modes (the
// preview, the settings dialog, the password change) and the hack stay on
// X11, which a Wayland desktop offers through XWayland: their windows are
// FLTK's or another program's, and FLTK 1.3 draws on X11 only.
#pragma once

#include <memory>
#include <string>

#include "platform/posix/PosixServices.h"
#include "platform/wayland/WaylandDisplay.h"
#include "shell/SaverMain.h"

namespace Kestrino {

// Whether the saver runs as a Wayland client: WAYLAND_DISPLAY is set and
// not empty, and X11 was not asked for.
bool WantsWayland(const char* WaylandDisplay, bool X11Asked);

class TWaylandFrontEnd : public TFrontEnd {
 public:
  explicit TWaylandFrontEnd(TPosixServices& AOs) : Os(AOs) {}

  // Connects to the compositor; false, with the reason in one line on
  // stderr, when it cannot or when it lacks what the saver needs.
  bool Connect();

  // Of the run modes only the full-screen saver runs here.
  void RunSettingsDialog() override {}
  std::unique_ptr<TSaverPort> SaverPort() override;
  std::unique_ptr<TSaverPort> PreviewPort(TWindowHandle) override { return nullptr; }
  // One line on stderr: no box can show above an overlay surface.
  void ReportError(const std::string& Message) override;

 private:
  TPosixServices& Os;
  std::unique_ptr<TWaylandDisplay> Display;
};

}  // namespace Kestrino
