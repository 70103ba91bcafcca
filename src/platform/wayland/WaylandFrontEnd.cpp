/*
 * Decides whether to use Wayland, connects on first need and makes the saver's port on that
 * connection. Failures go to stderr and yield a null port.
 */
#include "platform/wayland/WaylandFrontEnd.h"

#include <cstdio>
#include <cstdlib>

#include "platform/wayland/WaylandSaverPort.h"

namespace Kestrino {

bool WantsWayland(const char* WaylandDisplay, bool X11Asked) {
  return !X11Asked && WaylandDisplay != nullptr && *WaylandDisplay != '\0';
}

bool TWaylandFrontEnd::Connect() {
  // A connection already made is reused; a failed one is not kept, so a later call tries again.
  if (Display) return true;
  auto Made = std::make_unique<TWaylandDisplay>();
  if (!Made->Connected()) {
    const char* Name = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "kestrino: the Wayland display '%s' cannot be used (%s); trying X11\n",
                 Name != nullptr ? Name : "", Made->Failure());
    return false;
  }
  Display = std::move(Made);
  return true;
}

std::unique_ptr<TSaverPort> TWaylandFrontEnd::SaverPort() {
  if (!Connect()) return nullptr;
  // The display cannot be copied and stays owned by this front end.
  return std::make_unique<TWaylandSaverPort>(*Display, Os);
}

void TWaylandFrontEnd::ReportError(const std::string& Message) {
  std::fprintf(stderr, "kestrino: %s\n", Message.c_str());
}

}  // namespace Kestrino
