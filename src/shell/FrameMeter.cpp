/*
 * Adds up frames and their working time, and rewrites the caption once a second has passed.
 */
#include "shell/FrameMeter.h"

#include <cstdio>

namespace Kestrino {

void TFrameMeter::FrameDone(double Milliseconds, TClock::time_point Now) {
  ++Frames;
  Busy += Milliseconds;
  const double Seconds = std::chrono::duration<double>(Now - Start).count();
  if (Seconds < 1.0) return;
  char Line[64];
  // Frames is at least 1 here, counted above.
  std::snprintf(Line, sizeof Line, "%.1f fps, %.2f ms a frame", Frames / Seconds, Busy / Frames);
  Text = Line;
  Start = Now;
  Frames = 0;
  Busy = 0;
}

}  // namespace Kestrino
