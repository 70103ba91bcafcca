// Frames per second and the time each frame took, averaged over about a
// second, as the -fps caption shows them. Any front end that draws the
// caption keeps one meter per window.
#pragma once

#include <chrono>
#include <string>

namespace Kestrino {

class TFrameMeter {
 public:
  using TClock = std::chrono::steady_clock;

  // A meter whose first second starts at Start.
  explicit TFrameMeter(TClock::time_point AStart = TClock::now()) : Start(AStart) {}

  // One frame done at Now, which took Milliseconds of our own work. Once a
  // second or more has passed since the last caption, the caption becomes
  // "F fps, M ms a frame" over the frames of that time, and a new second
  // starts at Now.
  void FrameDone(double Milliseconds, TClock::time_point Now = TClock::now());
  // "-- fps" until the first second has passed.
  const std::string& Caption() const { return Text; }

 private:
  TClock::time_point Start;
  int Frames = 0;
  double Busy = 0;
  std::string Text = "-- fps";
};

}  // namespace Kestrino
