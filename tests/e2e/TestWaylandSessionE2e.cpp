// The Wayland tests' compositors on their own, without the saver: what the
// saver's tests take for granted of headless sway and weston and of the
// tools that drive them (WaylandSession.h).
#include <string>

#include "e2e/WaylandSession.h"

namespace Kestrino {
namespace {

// How many pixels of Picture differ from its top-left one.
int Off(const TBitmap& Picture) {
  int Count = 0;
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    for (int32_t X = 0; X < Picture.Width(); ++X) Count += Picture.Row(Y)[X] != Picture.Row(0)[0];
  }
  return Count;
}

// sway's outputs have the sizes and places its configuration gives, grim
// reads each back at its own size, the seat takes keys and pointer
// commands, and a new output comes on request as configured.
TEST(WaylandSessionE2e, SwayHasTheOutputsAndTheSeatTheTestsUse) {
  TWaylandSession Session;
  ASSERT_TRUE(Session.StartSway({{640, 480, 0, 0}, {320, 240, 640, 0}, {400, 300, 960, 0}}, 2));
  const std::string Outputs = Session.Output({"swaymsg", "-r", "-t", "get_outputs"});
  EXPECT_NE(Outputs.find("\"name\": \"HEADLESS-2\""), std::string::npos) << Outputs;
  for (const auto& [Name, Width, Height] :
       {std::tuple{"HEADLESS-1", 640, 480}, std::tuple{"HEADLESS-2", 320, 240}}) {
    const TBitmap Shot = Session.Grab(Name);
    EXPECT_EQ(Shot.Width(), Width) << Name;
    EXPECT_EQ(Shot.Height(), Height) << Name;
    // sway draws its cursor into the picture, on the first output.
    EXPECT_LE(Off(Shot), Width * Height / 100) << Name << " shows more than its background";
  }
  Session.Type({"-k", "Shift_L"});
  Session.Type({"x"});
  Session.Sway({"seat", "seat0", "cursor", "set", "100", "100"});
  Session.Sway({"seat", "seat0", "cursor", "move", "-3", "3"});
  Session.Sway({"seat", "seat0", "cursor", "press", "button1"});
  Session.Sway({"seat", "seat0", "cursor", "release", "button1"});

  Session.Sway({"create_output"});
  TBitmap Third;
  EXPECT_TRUE(Session.Eventually([&] { return (Third = Session.Grab("HEADLESS-3")).Width() > 0; }));
  EXPECT_EQ(Third.Width(), 400);
  EXPECT_EQ(Third.Height(), 300);
}

// weston's headless backend takes the size asked for, and its screenshots
// (with --debug) are that size.
TEST(WaylandSessionE2e, WestonShowsItsOutputToTheScreenshooter) {
  TWaylandSession Session;
  ASSERT_TRUE(Session.StartWeston(640, 480));
  TBitmap Shot;
  EXPECT_TRUE(Session.Eventually([&] { return (Shot = Session.WestonShot()).Width() > 0; }));
  EXPECT_EQ(Shot.Width(), 640);
  EXPECT_EQ(Shot.Height(), 480);
}

}  // namespace
}  // namespace Kestrino
