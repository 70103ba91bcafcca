// kestrino /s as a native Wayland client, on the real compositors run
// headless (WaylandSession.h): sway, which offers the layer shell, with
// outputs of different sizes side by side, and weston, which does not.
//
// Pictures are read back with grim (sway) or weston-screenshooter and
// compared with the room the scene set-up renders for the same size and
// settings, the balls allowed a third of each output's pixels, as on X11
// (TestMonitorsE2e.cpp). Keys come from wtype, the pointer from sway's own
// cursor commands.
//
// That the saver has taken input in without ending is seen through its
// frames: a frame is committed only after the compositor's frame callback,
// which comes on the same connection as the input, after it; so pictures
// that change three times after the input show the saver went past it.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Pictures.h"
#include "e2e/WaylandSession.h"
#include "shell/Platform.h"

namespace Kestrino {
namespace {

// What one output shows: the room of a scene RoomWidth x RoomHeight seen
// from Offset in it, or black for a room of no size.
struct TOutputShows {
  std::string Output;  // sway's name for it
  int32_t RoomWidth = 0, RoomHeight = 0;
  TPoint Offset;
};

// The CPU time (user and system, in clock ticks) that process Pid has used.
int64_t CpuTicks(pid_t Pid) {
  const std::string Stat = ReadText("/proc/" + std::to_string(Pid) + "/stat");
  const size_t NameEnd = Stat.rfind(')');
  if (NameEnd == std::string::npos) return 0;
  // Fields from the third (the state) on; utime and stime are the 14th and 15th.
  std::istringstream In(Stat.substr(NameEnd + 1));
  std::string Field;
  int64_t Ticks = 0;
  for (int I = 3; I <= 15 && In >> Field; ++I) {
    if (I >= 14) Ticks += std::stoll(Field);
  }
  return Ticks;
}

class WaylandSaverE2e : public ::testing::Test {
 protected:
  void WriteSettings() const {
    std::ofstream Out(Session.SettingsPath());
    Out << "[Screen Saver.Kestrino Screen Saver]\nNumBalls=" << Settings.NumBalls
        << "\nRadius=" << Settings.Radius << "\nRenderMode=" << int(Settings.RenderMode)
        << "\nRestitution=" << int(Settings.Restitution) << "\n";
    if (Settings.Monitors != 0) Out << "Monitors=" << int(Settings.Monitors) << "\n";
  }

  std::filesystem::path StderrPath() const { return Session.Dir / "kestrino-stderr.txt"; }

  // Starts kestrino with Args on the session's compositor.
  TProcess& StartSaver(const std::vector<std::string>& Args = {"/s"},
                       const std::vector<std::string>& Extra = {}) {
    WriteSettings();
    std::vector<std::string> Argv{Session.Program(KESTRINO_PATH)};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    Savers.push_back(Session.Start(Argv, Extra, StderrPath()));
    return *Savers.back();
  }

  const TBitmap& Room(int32_t Width, int32_t Height) {
    const std::pair<int32_t, int32_t> Size{Width, Height};
    if (!Rooms.contains(Size)) Rooms[Size] = ExpectedRoom(Settings, Width, Height);
    return Rooms.at(Size);
  }

  // How many pixels of Picture are off what S says it shows, and how many
  // may be (where the balls are).
  std::pair<int64_t, int64_t> Off(const TBitmap& Picture, const TOutputShows& S) {
    if (Picture.Width() == 0) return {1, 0};
    TBitmap Expected(Picture.Width(), Picture.Height());  // black
    int64_t Allowed = 0;
    if (S.RoomWidth > 0) {
      const TRect InRoom{S.Offset.X, S.Offset.Y, S.Offset.X + Picture.Width(),
                         S.Offset.Y + Picture.Height()};
      Expected = Cut(Room(S.RoomWidth, S.RoomHeight), InRoom);
      Allowed = int64_t{Picture.Width()} * Picture.Height() / 3;
    }
    return {Differing(Picture, Expected), Allowed};
  }

  // Waits until every output shows what Shows says; whether they all did.
  // A failure says which did not.
  bool WaitForOutputs(const std::vector<TOutputShows>& Shows) {
    std::vector<std::pair<int64_t, int64_t>> Found(Shows.size());
    const bool Shown = Session.Eventually(
        [&] {
          bool All = true;
          for (size_t I = 0; I < Shows.size(); ++I) {
            Found[I] = Off(Session.Grab(Shows[I].Output), Shows[I]);
            All = All && Found[I].first <= Found[I].second;
          }
          return All;
        },
        30s);
    if (!Shown) {
      for (size_t I = 0; I < Shows.size(); ++I) {
        ADD_FAILURE() << Shows[I].Output << " differs in " << Found[I].first << " pixels, "
                      << Found[I].second << " allowed; " << ReadText(StderrPath());
      }
    }
    return Shown;
  }

  // Waits until Output's picture has changed Times times, each picture
  // still the room S says (the balls moving over it); whether it did.
  bool Changes(const TOutputShows& S, int Times) {
    TBitmap Last = Session.Grab(S.Output);
    int Seen = 0;
    Session.Eventually(
        [&] {
          const TBitmap Now = Session.Grab(S.Output);
          const auto [Count, Allowed] = Off(Now, S);
          if (Count <= Allowed && Differing(Now, Last) > 0) ++Seen;
          Last = Now;
          return Seen >= Times;
        },
        30s);
    return Seen >= Times;
  }

  // The saver has gone past every input given so far and still runs.
  void ExpectRunning(TProcess& Saver, const TOutputShows& S, const std::string& After) {
    EXPECT_TRUE(Changes(S, 3)) << "no frames after " << After << "; " << ReadText(StderrPath());
    EXPECT_TRUE(Saver.Running()) << "ended after " << After << "; " << ReadText(StderrPath());
  }
  // The saver ends with code 0, and Output no longer shows its room.
  void ExpectEnded(TProcess& Saver, const TOutputShows& S, const std::string& After) {
    EXPECT_EQ(Saver.Wait(10s), std::optional<int>(0))
        << "still running after " << After << "; " << ReadText(StderrPath());
    EXPECT_TRUE(Session.Eventually([&] {
      const auto [Count, Allowed] = Off(Session.Grab(S.Output), S);
      return Count > 2 * Allowed;
    })) << S.Output
        << " still shows the room after " << After;
  }

  // Waits until Saver, measured over windows of three seconds, uses at
  // most a tick in one (an absence needs a window; it is short, and the
  // wait for it bounded); whether it did, a failure saying what it used.
  bool Idles(TProcess& Saver) {
    int64_t Used = 0;
    const bool Idle = Session.Eventually(
        [&] {
          const int64_t Before = CpuTicks(Saver.Id());
          std::this_thread::sleep_for(3s);
          Used = CpuTicks(Saver.Id()) - Before;
          return Used <= 1;
        },
        30s);
    EXPECT_TRUE(Idle) << Used << " ticks in three seconds without frames";
    return Idle;
  }

  TWaylandSession Session;
  TSettings Settings{4, 50, 2, 85};
  std::map<std::pair<int32_t, int32_t>, TBitmap> Rooms;
  std::vector<std::unique_ptr<TProcess>> Savers;
};

// Two outputs of different sizes side by side, the second lower than the
// first, and what create_output makes next to them.
const std::vector<TOutputPlace> SideBySide = {
    {640, 480, 0, 0}, {400, 300, 640, 0}, {320, 240, 1040, 0}};
constexpr int32_t LayoutWidth = 1040, LayoutHeight = 480;

// ---- The Monitors setting ------------------------------------------------------

struct TMonitorsCase {
  const char* Name;
  uint8_t Monitors;
  std::vector<TOutputShows> Shows;
};

void PrintTo(const TMonitorsCase& C, std::ostream* Out) { *Out << C.Name; }

class WaylandMonitors : public WaylandSaverE2e,
                        public ::testing::WithParamInterface<TMonitorsCase> {};

// Each output shows what the setting asks for, and a letter typed ends the
// saver on every output.
TEST_P(WaylandMonitors, EachOutputShowsTheSceneTheSettingAsksFor) {
  ASSERT_TRUE(Session.StartSway(SideBySide, 2));
  Settings.Monitors = GetParam().Monitors;
  TProcess& Saver = StartSaver();
  EXPECT_TRUE(WaitForOutputs(GetParam().Shows));
  Session.Type({"x"});
  ExpectEnded(Saver, GetParam().Shows.front(), "a letter");
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, WaylandMonitors,
    ::testing::Values(
        TMonitorsCase{"SceneOnEach",
                      mmEach,
                      {{"HEADLESS-1", 640, 480, {0, 0}}, {"HEADLESS-2", 400, 300, {0, 0}}}},
        TMonitorsCase{"OneSceneAcrossBoth",
                      mmSpan,
                      {{"HEADLESS-1", LayoutWidth, LayoutHeight, {0, 0}},
                       {"HEADLESS-2", LayoutWidth, LayoutHeight, {640, 0}}}},
        TMonitorsCase{"PrimaryOnly",
                      mmPrimary,
                      {{"HEADLESS-1", 640, 480, {0, 0}}, {"HEADLESS-2", 0, 0, {0, 0}}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Keys --------------------------------------------------------------------

struct TKeysCase {
  const char* Name;
  std::vector<std::string> Wtype;  // wtype's arguments
  bool Ends;
};

void PrintTo(const TKeysCase& C, std::ostream* Out) { *Out << C.Name; }

class WaylandKeys : public WaylandSaverE2e, public ::testing::WithParamInterface<TKeysCase> {};

// A key that produces a character ends the saver; a modifier alone, an
// arrow or a function key does not.
TEST_P(WaylandKeys, OnlyKeysThatProduceACharacterEndTheSaver) {
  ASSERT_TRUE(Session.StartSway(SideBySide, 2));
  TProcess& Saver = StartSaver();
  const TOutputShows First{"HEADLESS-1", 640, 480, {0, 0}};
  ASSERT_TRUE(WaitForOutputs({First}));
  Session.Type(GetParam().Wtype);
  if (GetParam().Ends) {
    ExpectEnded(Saver, First, GetParam().Name);
  } else {
    ExpectRunning(Saver, First, GetParam().Name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WaylandKeys,
    ::testing::Values(TKeysCase{"Shift", {"-k", "Shift_L"}, false},
                      TKeysCase{"ShiftHeld", {"-M", "shift", "-m", "shift"}, false},
                      TKeysCase{"Left", {"-k", "Left"}, false},
                      TKeysCase{"F5", {"-k", "F5"}, false}, TKeysCase{"Letter", {"a"}, true},
                      TKeysCase{"ShiftedLetter", {"-M", "shift", "x", "-m", "shift"}, true},
                      TKeysCase{"Return", {"-k", "Return"}, true},
                      TKeysCase{"Escape", {"-k", "Escape"}, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- The pointer -----------------------------------------------------------

struct TPointerCase {
  const char* Name;
  std::vector<std::vector<std::string>> Commands;  // after `seat seat0 cursor`
  bool Ends;
};

void PrintTo(const TPointerCase& C, std::ostream* Out) { *Out << C.Name; }

class WaylandPointer : public WaylandSaverE2e,
                       public ::testing::WithParamInterface<TPointerCase> {};

// The cursor stands where the saver's surfaces come: sway tells a surface
// that comes under it where it is (wl_pointer.enter), and that is where
// the moves are measured from. A move ends the saver once it is 3 pixels
// away on both axes; a button ends it.
TEST_P(WaylandPointer, MovesOfThreePixelsOnBothAxesOrAButtonEndTheSaver) {
  ASSERT_TRUE(Session.StartSway(SideBySide, 2));
  Session.Sway({"seat", "seat0", "cursor", "set", "700", "100"});
  TProcess& Saver = StartSaver();
  const TOutputShows Second{"HEADLESS-2", 400, 300, {0, 0}};
  ASSERT_TRUE(WaitForOutputs({Second}));
  ExpectRunning(Saver, Second, "the surfaces came under the cursor");
  for (const std::vector<std::string>& C : GetParam().Commands) {
    std::vector<std::string> Args{"seat", "seat0", "cursor"};
    Args.insert(Args.end(), C.begin(), C.end());
    Session.Sway(Args);
  }
  if (GetParam().Ends) {
    ExpectEnded(Saver, Second, GetParam().Name);
  } else {
    ExpectRunning(Saver, Second, GetParam().Name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pointer, WaylandPointer,
    ::testing::Values(
        TPointerCase{"TwoAcrossFiveDown", {{"move", "2", "5"}}, false},
        TPointerCase{"TenAcross", {{"move", "10", "0"}}, false},
        TPointerCase{"TenUp", {{"move", "0", "-10"}}, false},
        TPointerCase{"ThreeAndThree", {{"move", "3", "3"}}, true},
        TPointerCase{"ThreeBackAndThreeUp", {{"move", "-3", "-3"}}, true},
        TPointerCase{
            "SmallMovesAddUp", {{"move", "1", "1"}, {"move", "1", "1"}, {"move", "1", "1"}}, true},
        TPointerCase{"Button", {{"press", "button1"}, {"release", "button1"}}, true},
        TPointerCase{"RightButton", {{"press", "button3"}, {"release", "button3"}}, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Frames and power --------------------------------------------------------

class WaylandFrames : public WaylandSaverE2e {
 protected:
  // Large outputs and many balls: a saver that kept drawing would use
  // tens of ticks in a few seconds.
  void SetUp() override {
    Settings = {20, 150, 2, 85};
    ASSERT_TRUE(Session.StartSway({{1920, 1080, 0, 0}, {1280, 1024, 1920, 0}}));
  }

  const TOutputShows First{"HEADLESS-1", 1920, 1080, {0, 0}};
};

// A compositor that sends no frame callbacks (stopped here, as one does
// for outputs that are off or hidden) gets no frames and the saver does no
// work: it waits. Once the callbacks come again, so do the frames.
TEST_F(WaylandFrames, WithoutFrameCallbacksTheSaverWaits) {
  TProcess& Saver = StartSaver();
  ASSERT_TRUE(WaitForOutputs({First, {"HEADLESS-2", 1280, 1024, {0, 0}}}));
  ASSERT_TRUE(Changes(First, 3));
  Session.StopCompositor();
  Idles(Saver);
  Session.ContinueCompositor();
  EXPECT_TRUE(Changes(First, 3)) << "no frames once the callbacks came again";
  EXPECT_TRUE(Saver.Running());
}

// Every output powered off: no frames, no work; powered on: frames again.
// sway 1.7's headless outputs cannot be powered off (see StartSway): there
// the test says so and stops.
TEST_F(WaylandFrames, OutputsPoweredOffGetNoFrames) {
  TProcess& Saver = StartSaver();
  ASSERT_TRUE(WaitForOutputs({First, {"HEADLESS-2", 1280, 1024, {0, 0}}}));
  Session.Sway({"output", "*", "dpms", "off"});
  if (Session.Output({"swaymsg", "-r", "-t", "get_outputs"}).find("\"dpms\": false") ==
      std::string::npos) {
    GTEST_SKIP() << "this sway cannot power its headless outputs off";
  }
  Idles(Saver);
  Session.Sway({"output", "*", "dpms", "on"});
  EXPECT_TRUE(Changes(First, 3)) << "no frames once the outputs were on again";
  EXPECT_TRUE(Saver.Running());
}

// ---- Outputs that come -------------------------------------------------------

// A third output made while the saver runs: the saver builds its scenes
// again, and all three show their rooms.
TEST_F(WaylandSaverE2e, ANewOutputGetsARoomOfItsOwn) {
  ASSERT_TRUE(Session.StartSway(SideBySide, 2));
  TProcess& Saver = StartSaver();
  ASSERT_TRUE(WaitForOutputs({{"HEADLESS-1", 640, 480, {0, 0}}, {"HEADLESS-2", 400, 300, {0, 0}}}));
  Session.Sway({"create_output"});
  EXPECT_TRUE(WaitForOutputs({{"HEADLESS-1", 640, 480, {0, 0}},
                              {"HEADLESS-2", 400, 300, {0, 0}},
                              {"HEADLESS-3", 320, 240, {0, 0}}}));
  EXPECT_TRUE(Saver.Running()) << ReadText(StderrPath());
}

// ---- Started on idle ---------------------------------------------------------

// swayidle runs the saver once the seat has been idle for a second; the
// room comes, and a letter ends the saver.
TEST_F(WaylandSaverE2e, SwayidleStartsIt) {
  ASSERT_TRUE(Session.StartSway(SideBySide, 2));
  WriteSettings();
  std::unique_ptr<TProcess> Idle = Session.Start(
      {"swayidle", "-w", "timeout", "1", "exec " + Session.Program(KESTRINO_PATH) + " /s"}, {},
      StderrPath());
  const TOutputShows First{"HEADLESS-1", 640, 480, {0, 0}};
  EXPECT_TRUE(WaitForOutputs({First, {"HEADLESS-2", 400, 300, {0, 0}}}));
  EXPECT_TRUE(Idle->Running()) << ReadText(StderrPath());
  // The saver is swayidle's child, not the test's: it must go before the
  // test lets go of swayidle.
  Session.Type({"x"});
  EXPECT_TRUE(Session.Eventually([&] {
    const auto [Count, Allowed] = Off(Session.Grab(First.Output), First);
    return Count > 2 * Allowed;
  })) << "the saver did not end";
}

// ---- The password check --------------------------------------------------------

// Under a password, a letter runs the desktop's check (the stand-in
// library records the call; there is no window to give it, so 0). A refused
// password keeps the saver, every output still covered with its room; the
// right one ends it.
TEST_F(WaylandSaverE2e, ARefusedPasswordKeepsEveryOutputCovered) {
  ASSERT_TRUE(Session.StartSway(SideBySide, 2));
  std::ofstream(Session.Dir / "config/kestrino/registry.ini")
      << "[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n";
  const auto Install = [&](const char* Folder) {
    const std::filesystem::path Library = Session.Dir / "system/PASSWORD.CPL";
    // A new file rather than new bytes in one a check may still have mapped.
    std::filesystem::remove(Library);
    std::filesystem::copy_file(
        std::filesystem::path(KESTRINO_LIBRARIES_DIR) / Folder / "PASSWORD.CPL", Library);
  };
  Install("wrong");
  TProcess& Saver = StartSaver();
  const std::vector<TOutputShows> Both{{"HEADLESS-1", 640, 480, {0, 0}},
                                       {"HEADLESS-2", 400, 300, {0, 0}}};
  ASSERT_TRUE(WaitForOutputs(Both));

  Session.Type({"x"});
  EXPECT_TRUE(Session.Eventually([&] {
    return ReadText(Session.Marker()) == "VerifyScreenSavePwd 0\n";
  })) << ReadText(Session.Marker());
  ExpectRunning(Saver, Both.front(), "a refused password");
  EXPECT_TRUE(WaitForOutputs(Both));

  Install("right");
  Session.Type({"x"});
  EXPECT_TRUE(Session.Eventually([&] {
    return ReadText(Session.Marker()) == "VerifyScreenSavePwd 0\nVerifyScreenSavePwd 0\n";
  })) << ReadText(Session.Marker());
  ExpectEnded(Saver, Both.front(), "the right password");
}

// ---- Without the layer shell --------------------------------------------------

// weston offers no layer shell: the saver asks for a fullscreen toplevel on
// the output, which weston configures at the output's size with a state
// (fullscreen; the protocol trace gives only the array's size), and which
// covers the whole output, the desktop shell's panel too.
//
// What the surface shows cannot be compared with the room here: weston
// 10's headless backend leaves a fullscreen surface of XRGB8888 (the
// saver's format) out of weston-screenshooter's picture, which is black
// there, for a plain client filling one colour too (in ARGB8888 its colour
// shows). And weston's headless backend has
// no seat and no virtual keyboard: no key can reach the saver there.
TEST_F(WaylandSaverE2e, WestonGetsAFullscreenToplevel) {
  constexpr int Width = 640, Height = 480, Panel = 32;
  ASSERT_TRUE(Session.StartWeston(Width, Height));
  const TRect Top{0, 0, Width, Panel};
  // The desktop once its panel is drawn: before, the panel's own arrival
  // would pass for the saver covering it.
  TBitmap Desktop;
  ASSERT_TRUE(Session.Eventually([&] {
    Desktop = Session.WestonShot();
    return Desktop.Width() == Width &&
           Differing(Cut(Desktop, Top), TBitmap(Width, Panel)) >= Width * Panel * 95 / 100;
  })) << "no screenshot with the panel";
  TProcess& Saver = StartSaver({"/s"}, {"WAYLAND_DEBUG=1"});
  int64_t Covered = 0;
  EXPECT_TRUE(Session.Eventually(
      [&] {
        const TBitmap Shot = Session.WestonShot();
        Covered = Shot.Width() == Width ? Differing(Cut(Shot, Top), Cut(Desktop, Top)) : 0;
        return Covered >= Width * Panel * 95 / 100;
      },
      30s))
      << "only " << Covered << " pixels of the panel covered";
  const std::string Configured =
      ".configure(" + std::to_string(Width) + ", " + std::to_string(Height) + ", array[4])";
  std::string Trace;
  EXPECT_TRUE(Session.Eventually([&] {
    Trace = ReadText(StderrPath());
    return Trace.find(Configured) != std::string::npos;
  })) << "not configured fullscreen";
  EXPECT_NE(Trace.find(".get_toplevel("), std::string::npos);
  EXPECT_NE(Trace.find(".set_fullscreen(wl_output@"), std::string::npos);
  EXPECT_EQ(Trace.find("zwlr_layer_shell_v1"), std::string::npos);
  EXPECT_TRUE(Saver.Running());
}

// weston gone idle stops drawing its output and calling back, as for an
// output powered off: the saver, many balls on its fullscreen toplevel,
// then does no work at all.
TEST_F(WaylandSaverE2e, AnIdleWestonGetsNoFrames) {
  Settings = {20, 150, 2, 85};
  ASSERT_TRUE(Session.StartWeston(1920, 1080, 3));
  TProcess& Saver = StartSaver({"/s"}, {"WAYLAND_DEBUG=1"});
  // Drawing first: its frame callbacks come.
  ASSERT_TRUE(Session.Eventually([&] {
    std::istringstream Trace(ReadText(StderrPath()));
    int Callbacks = 0;
    for (std::string Line; std::getline(Trace, Line);) {
      if (Line.find("wl_callback@") != std::string::npos &&
          Line.find(".done(") != std::string::npos) {
        ++Callbacks;
      }
    }
    return Callbacks >= 10;
  })) << "no frames on weston";
  Idles(Saver);
  EXPECT_TRUE(Saver.Running());
}

}  // namespace
}  // namespace Kestrino
