#include <gtest/gtest.h>

#include "shell/FrameMeter.h"

namespace Kestrino {
namespace {

using std::chrono::milliseconds;

TEST(FrameMeter, AveragesEachSecond) {
  const TFrameMeter::TClock::time_point T0{};
  struct TStep {
    int At;       // ms after the start
    double Took;  // ms of work
    const char* Caption;
  } Steps[] = {
      {0, 5, "-- fps"},
      {400, 7, "-- fps"},
      {999, 6, "-- fps"},
      // A second has passed: 4 frames in 1 s, 24 ms of work.
      {1000, 6, "4.0 fps, 6.00 ms a frame"},
      // The next second counts from there, and only its own frames.
      {1500, 1, "4.0 fps, 6.00 ms a frame"},
      {3000, 2, "1.0 fps, 1.50 ms a frame"},
      // A long gap: one frame over 2.5 s.
      {5500, 3.25, "0.4 fps, 3.25 ms a frame"},
  };
  TFrameMeter Meter(T0);
  EXPECT_EQ(Meter.Caption(), "-- fps");
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.At);
    Meter.FrameDone(S.Took, T0 + milliseconds(S.At));
    EXPECT_EQ(Meter.Caption(), S.Caption);
  }
}

}  // namespace
}  // namespace Kestrino
