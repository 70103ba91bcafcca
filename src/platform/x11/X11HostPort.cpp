#include "platform/x11/X11HostPort.h"

#include <cstdio>

namespace Kestrino {

TX11HostPort::~TX11HostPort() = default;

TBitmapView TX11HostPort::MakePicture(int32_t Width, int32_t Height) {
  Picture.reset();
  // Quiet: the window's handlers say why there is no picture (CoverPlainly).
  Picture = std::make_unique<TX11Picture>(D, Target, TargetVisual, Depth, Width, Height, true);
  if (!Picture->Made()) {
    Picture.reset();
    return {};
  }
  return Picture->View();
}

void TX11HostPort::CoverPlainly(const TRect&, const std::string& Why, bool Tell) {
  Picture.reset();
  if (Tell) std::fprintf(stderr, "kestrino: %s\n", Why.c_str());
}

}  // namespace Kestrino
