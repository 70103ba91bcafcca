/*
 * Turns the compositor's logical output rectangles into disjoint device-pixel monitors, positions
 * scaled by the largest scale and sizes by each output's own.
 */
#include "platform/wayland/OutputLayout.h"

#include <algorithm>
#include <cmath>

namespace Kestrino {

int32_t DevicePixels(int32_t Logical, double Scale) {
  return static_cast<int32_t>(std::lround(Logical * Scale));
}

TMonitorList LayOutOutputs(const std::vector<TOutputGeometry>& Outputs) {
  TMonitorList Monitors;
  if (Outputs.empty()) return Monitors;
  double Largest = Outputs.front().Scale;
  for (const TOutputGeometry& O : Outputs) Largest = std::max(Largest, O.Scale);
  size_t Primary = 0;
  bool AtOrigin = false;
  for (size_t I = 0; I < Outputs.size(); ++I) {
    const TRect& L = Outputs[I].Logical;
    // With scales 1 and 2, an output at logical 1920, 1280 wide at scale 2, spans 3840 to 6400;
    // its scale 1 neighbour ends at 1920, leaving a gap but no overlap.
    const int32_t Left = DevicePixels(L.Left, Largest);
    const int32_t Top = DevicePixels(L.Top, Largest);
    Monitors.push_back({{Left, Top, Left + DevicePixels(L.Right - L.Left, Outputs[I].Scale),
                         Top + DevicePixels(L.Bottom - L.Top, Outputs[I].Scale)},
                        false});
    if (!AtOrigin && L.Left == 0 && L.Top == 0) {
      AtOrigin = true;
      Primary = I;
    }
  }
  Monitors[Primary].Primary = true;
  return Monitors;
}

}  // namespace Kestrino
