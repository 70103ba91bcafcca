// Where the outputs of a Wayland compositor lie as the saver's monitors.
//
// A compositor places its outputs in logical coordinates, and each output
// shows Scale device pixels a logical one (an integer wl_output scale, or a
// fractional one). The saver draws every output's device pixels, so a
// monitor is an output's device-pixel size; and to keep the monitors'
// rectangles disjoint when the scales differ, every logical position is
// multiplied by the largest scale among the outputs. With one scale for all
// (the usual case) the layout is the compositor's, exactly, times it.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/Monitors.h"

namespace Kestrino {

struct TOutputGeometry {
  TRect Logical;       // in the compositor's logical coordinates
  double Scale = 1.0;  // device pixels a logical pixel: > 0
};

// An output's size in device pixels: its logical size times Scale, rounded.
int32_t DevicePixels(int32_t Logical, double Scale);

// The monitors of Outputs, one each and in their order (so index I is
// output I's): its device size, at its logical position times the largest
// scale. The primary is the output at logical (0,0), else the first.
TMonitorList LayOutOutputs(const std::vector<TOutputGeometry>& Outputs);

}  // namespace Kestrino
