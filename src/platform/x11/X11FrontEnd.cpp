#include "platform/x11/X11FrontEnd.h"

#include <cstdio>
#include <optional>

#include "platform/x11/FaultBox.h"
#include "platform/x11/SettingsDialog.h"
#include "platform/x11/X11Picture.h"
#include "platform/x11/X11PreviewPort.h"
#include "platform/x11/X11SaverPort.h"

namespace Kestrino {

TX11FrontEnd::~TX11FrontEnd() {
  if (D != nullptr) XCloseDisplay(D);
}

bool TX11FrontEnd::OpenDisplay() {
  if (D != nullptr) return true;
  // Said on stderr only: there is no display to show a box on, or none that
  // the saver can draw on.
  D = OpenDisplaySaying();
  if (D == nullptr) return false;
  const int Screen = DefaultScreen(D);
  if (const std::optional<std::string> Why =
          CannotDrawOn(DefaultVisual(D, Screen), DefaultDepth(D, Screen))) {
    std::fprintf(stderr, "kestrino: %s\n", Why->c_str());
    XCloseDisplay(D);
    D = nullptr;
    return false;
  }
  InstallX11ErrorHandler();
  return true;
}

bool TX11FrontEnd::CanReachDisplay() {
  if (D != nullptr) return true;
  Display* Probe = OpenDisplaySaying();
  if (Probe == nullptr) return false;
  XCloseDisplay(Probe);
  return true;
}

void TX11FrontEnd::RunSettingsDialog() { RunFltkSettingsDialog(Os.SettingsFile()); }

std::unique_ptr<TSaverPort> TX11FrontEnd::SaverPort() {
  if (!OpenDisplay()) return nullptr;
  return std::make_unique<TX11SaverPort>(D, Os);
}

std::unique_ptr<TSaverPort> TX11FrontEnd::PreviewPort(TWindowHandle Window) {
  // main has connected before choosing the preview; this is a last guard.
  if (!OpenDisplay()) return nullptr;
  return TX11PreviewPort::Open(D, Window);
}

void TX11FrontEnd::ReportError(const std::string& Message) { ReportInBox(Message); }

}  // namespace Kestrino
