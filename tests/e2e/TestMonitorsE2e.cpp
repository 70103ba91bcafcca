// kestrino end to end on several monitors, on monitors that change while it
// runs, on monitors it cannot draw (set outside the screen, larger than any
// picture, without the memory for their pictures), and on a display that
// is powered down and up again.
//
// Two monitors: Xvfb's RandR has a single output, and its Xinerama stacks
// every head at (0, 0), so the two heads come from Xephyr, run inside a
// private Xvfb of the test's own: `Xephyr +xinerama -screen 1920x1080
// -screen 1280x1024` puts the heads side by side on one 3200 x 1080 root.
// Its RandR reports only the first head, its Xinerama both, so the saver
// must believe Xinerama there. Changing monitors: RandR 1.5 monitors set and
// deleted with xrandr on Xvfb. No memory: the saver's address space bounded
// with prlimit. The display's power: no X server that runs
// here has DPMS, so a stand-in for libXext's DPMS calls (DpmsStandIn.cpp) is
// preloaded into the real program and says whether the monitors are lit.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Pictures.h"
#include "e2e/X11Driver.h"
#include "shell/Platform.h"

namespace Kestrino {
namespace {

// What a head shows: the room of a scene RoomWidth x RoomHeight, seen from
// Offset in it (where the head lies in the scene), or black for a room of
// no size.
struct THeadShows {
  TRect Head;  // on the root window
  int32_t RoomWidth = 0, RoomHeight = 0;
  TPoint Offset;
};

class MonitorsE2e : public SaverE2e {
 protected:
  // Waits until every head shows what Shows says: its room, apart from at
  // most a third of its pixels where the balls are, or black throughout.
  // Whether they all did; a failure says which did not.
  bool WaitForHeads(const std::vector<THeadShows>& Shows) {
    int32_t Width = 0, Height = 0;
    for (const THeadShows& S : Shows) {
      Width = std::max(Width, S.Head.Right);
      Height = std::max(Height, S.Head.Bottom);
      const std::pair<int32_t, int32_t> Size{S.RoomWidth, S.RoomHeight};
      if (S.RoomWidth > 0 && !Rooms.contains(Size)) {
        Rooms[Size] = ExpectedRoom(Settings, S.RoomWidth, S.RoomHeight);
      }
    }
    std::vector<int64_t> Off(Shows.size());
    const bool Shown = Eventually(
        [&] {
          const TBitmap Screen = Shot(0, Width, Height);
          bool All = true;
          for (size_t I = 0; I < Shows.size(); ++I) {
            const THeadShows& S = Shows[I];
            const TBitmap Head = Cut(Screen, S.Head);
            TBitmap Expected(Head.Width(), Head.Height());  // black
            double Allowed = 0;
            if (S.RoomWidth > 0) {
              const TRect InRoom{S.Offset.X, S.Offset.Y, S.Offset.X + Head.Width(),
                                 S.Offset.Y + Head.Height()};
              Expected = Cut(Rooms.at({S.RoomWidth, S.RoomHeight}), InRoom);
              Allowed = Head.Width() * Head.Height() / 3.0;
            }
            Off[I] = Differing(Head, Expected, ServerBits);
            All = All && Off[I] <= Allowed;
          }
          return All;
        },
        20s);
    if (!Shown) {
      for (size_t I = 0; I < Shows.size(); ++I) {
        const TRect& H = Shows[I].Head;
        ADD_FAILURE() << "the head at (" << H.Left << ", " << H.Top << ") differs in " << Off[I]
                      << " of " << int64_t{H.Right - H.Left} * (H.Bottom - H.Top) << " pixels";
      }
    }
    return Shown;
  }

  // Xvfb, one output of Width x Height, whose RandR 1.5 monitors xrandr
  // sets.
  void StartXvfb(int Width, int Height) {
    DisplayName = LaunchServer(
        Server,
        {"Xvfb", "-screen", "0", std::to_string(Width) + "x" + std::to_string(Height) + "x24",
         "-nolisten", "tcp"},
        Environment());
    if (!DisplayName.empty()) Connect();
  }

  // Starts the full-screen saver and waits for its window; the window.
  Window StartSaverWindow(TProcess*& Saver) {
    Saver = &StartProcess({"/s"});
    return WaitForWindow(*Saver, "Balls");
  }

  std::map<std::pair<int32_t, int32_t>, TBitmap> Rooms;
};

// ---- Two monitors ------------------------------------------------------------

constexpr TRect FirstHead{0, 0, 1920, 1080}, SecondHead{1920, 0, 3200, 1024};
constexpr int RootWidth = 3200, RootHeight = 1080;

struct TTwoHeadsCase {
  const char* Name;
  uint8_t Monitors;
  std::vector<THeadShows> Shows;
};

void PrintTo(const TTwoHeadsCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverOnTwoHeads : public MonitorsE2e, public ::testing::WithParamInterface<TTwoHeadsCase> {
 protected:
  // Xephyr's two heads, its windows shown on an Xvfb of the test's own.
  void StartServer() override {
    DisplayName = LaunchServer(Host, {"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                               Environment());
    if (DisplayName.empty()) return;
    DisplayName = LaunchServer(
        Server,
        {"Xephyr", "+xinerama", "-screen", "1920x1080", "-screen", "1280x1024", "-nolisten", "tcp"},
        Environment());
    if (!DisplayName.empty()) Connect();
  }
  void TearDown() override {
    MonitorsE2e::TearDown();
    Host.reset();
  }

  std::unique_ptr<TProcess> Host;
};

// The window covers both heads, each head shows what the Monitors setting
// asks for, and a pointer move on the second head ends the saver as one on
// the first would.
TEST_P(SaverOnTwoHeads, ShowsTheScenesTheSettingAsksForOnEachHead) {
  Settings.Monitors = GetParam().Monitors;
  WriteSettings(Settings);
  RunTool({"xdotool", "mousemove", "2500", "500"});
  TProcess* Saver = nullptr;
  const Window W = StartSaverWindow(Saver);
  ASSERT_NE(W, None);
  EXPECT_TRUE(Eventually([&] {
    return Geometry(W) == std::vector<int>{0, 0, RootWidth, RootHeight};
  })) << "the window does not cover both heads";
  EXPECT_TRUE(WaitForHeads(GetParam().Shows));
  RunTool({"xdotool", "mousemove", "2600", "600"});
  ExpectEnded(*Saver, "a pointer move on the second head");
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, SaverOnTwoHeads,
    ::testing::Values(TTwoHeadsCase{"SceneOnEach",
                                    mmEach,
                                    {{FirstHead, 1920, 1080, {0, 0}},
                                     {SecondHead, 1280, 1024, {0, 0}}}},
                      TTwoHeadsCase{"OneSceneAcrossBoth",
                                    mmSpan,
                                    {{FirstHead, RootWidth, RootHeight, {0, 0}},
                                     {SecondHead, RootWidth, RootHeight, {1920, 0}}}},
                      TTwoHeadsCase{"PrimaryOnly",
                                    mmPrimary,
                                    {{FirstHead, 1920, 1080, {0, 0}}, {SecondHead, 0, 0, {0, 0}}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Monitors that change ----------------------------------------------------

class SaverOnChangingMonitors : public MonitorsE2e {
 protected:
  static constexpr int Width = 1280, Height = 480;

  void StartServer() override { StartXvfb(Width, Height); }

  // xrandr with Args on the test's server.
  void Xrandr(const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{"xrandr"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    RunTool(Argv);
  }
};

// The output split into two monitors, then one of them taken away: each
// time the window covers the monitors and shows a room sized to each.
TEST_F(SaverOnChangingMonitors, BuildsItsScenesAgainForEachNewLayout) {
  TProcess* Saver = nullptr;
  const Window W = StartSaverWindow(Saver);
  ASSERT_NE(W, None);
  ASSERT_TRUE(WaitForHeads({{{0, 0, Width, Height}, Width, Height, {0, 0}}}));

  // The left monitor takes the output, the right one none.
  Xrandr({"--setmonitor", "Left", "640/169x480/127+0+0", "screen"});
  Xrandr({"--setmonitor", "Right", "640/169x480/127+640+0", "none"});
  EXPECT_TRUE(WaitForHeads(
      {{{0, 0, 640, 480}, 640, 480, {0, 0}}, {{640, 0, 1280, 480}, 640, 480, {0, 0}}}));

  // One monitor left, smaller than the screen: a smaller picture, in a
  // window that still covers the whole screen, black where no monitor is.
  Xrandr({"--delmonitor", "Right"});
  EXPECT_TRUE(
      WaitForHeads({{{0, 0, 640, 480}, 640, 480, {0, 0}}, {{640, 0, 1280, 480}, 0, 0, {0, 0}}}));
  EXPECT_EQ(Geometry(W), (std::vector<int>{0, 0, Width, Height}));
  ExpectRunning(*Saver, "the monitors changed");
}

// Monitors any client may set where no output is: one far outside the
// screen (which, taken as it came, asked for a 40000 x 40000 window) and one
// just beyond its edge. Neither is taken: the window stays the screen's
// size, the picture and its scene stay the output's, and nothing is said.
TEST_F(SaverOnChangingMonitors, MonitorsOutsideTheScreenAreLeftOut) {
  Xrandr({"--setmonitor", "Huge", "20000/1x20000/1+20000+20000", "none"});
  TProcess* Saver = nullptr;
  const Window W = StartSaverWindow(Saver);
  ASSERT_NE(W, None);
  ASSERT_TRUE(WaitForHeads({{{0, 0, Width, Height}, Width, Height, {0, 0}}}));
  EXPECT_EQ(Geometry(W), (std::vector<int>{0, 0, Width, Height}));

  Xrandr({"--setmonitor", "Beyond", "640/169x480/127+1280+0", "none"});
  // The layout the saver believes in is unchanged: the screen shows the
  // one room, in the one window, still.
  EXPECT_TRUE(WaitForHeads({{{0, 0, Width, Height}, Width, Height, {0, 0}}}));
  EXPECT_EQ(Geometry(W), (std::vector<int>{0, 0, Width, Height}));
  ExpectRunning(*Saver, "monitors outside the screen");
  EXPECT_EQ(ReadText(StderrPath()), "");
}

// A monitor on half of the output, the desktop (white) under the saver:
// the saver's window covers the whole screen all the same, and the half no
// monitor shows is black, not the desktop.
TEST_F(SaverOnChangingMonitors, AHalfMonitorLeavesNoPartOfTheScreenUncovered) {
  Xrandr({"--setmonitor", "Half", "640/169x480/127+0+0", "screen"});
  MakeDesktop(WhitePixel(D, DefaultScreen(D)));
  TProcess* Saver = nullptr;
  const Window W = StartSaverWindow(Saver);
  ASSERT_NE(W, None);
  EXPECT_TRUE(
      WaitForHeads({{{0, 0, 640, 480}, 640, 480, {0, 0}}, {{640, 0, 1280, 480}, 0, 0, {0, 0}}}));
  EXPECT_EQ(Geometry(W), (std::vector<int>{0, 0, Width, Height}));
  // A pointer move over the black half is the saver's, as anywhere.
  RunTool({"xdotool", "mousemove", "1000", "300"});
  RunTool({"xdotool", "mousemove", "1100", "400"});
  ExpectEnded(*Saver, "a pointer move where no monitor is");
}

// ---- A screen larger than any picture ---------------------------------------

// A root wider than the largest display picture, under a password: the
// saver says once that it cannot draw, covers the whole screen in black,
// and holds the input and the password check as ever.
class SaverOnAHugeScreen : public MonitorsE2e {
 protected:
  static constexpr int Width = MaxDisplaySide + 16, Height = 48;

  void StartServer() override { StartXvfb(Width, Height); }
};

TEST_F(SaverOnAHugeScreen, CoversItPlainlyAndHoldsThePasswordCheck) {
  WriteRegistry("[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n");
  InstallLibrary("dialog", "PASSWORD.CPL");
  MakeDesktop(WhitePixel(D, DefaultScreen(D)));
  TProcess* Saver = nullptr;
  const Window W = StartSaverWindow(Saver);
  ASSERT_NE(W, None);
  const std::string Said = "kestrino: cannot draw on monitors spanning " + std::to_string(Width) +
                           "x" + std::to_string(Height) +
                           " (at most 16384x16384); the screen stays black\n";
  EXPECT_TRUE(Eventually([&] { return ReadText(StderrPath()) == Said; })) << ReadText(StderrPath());
  EXPECT_TRUE(WaitForHeads({{{0, 0, Width, Height}, 0, 0, {0, 0}}}));
  std::string Lost;
  EXPECT_TRUE(Eventually([&] { return (Lost = HoldLost(W)).empty(); })) << Lost;

  // A wrong password, given in the dialog: the saver stays, active again
  // (covered plainly once more, not told again), with the input.
  Key("a");
  const std::string Check =
      "VerifyScreenSavePwd " + std::to_string(W) + "\ndialog has the keyboard\n";
  EXPECT_TRUE(Eventually([&] { return Calls() == Check; })) << Calls();
  EXPECT_TRUE(Eventually([&] { return (Lost = HoldLost(W)).empty(); })) << Lost;
  ExpectRunning(*Saver, "a wrong password");
  EXPECT_TRUE(WaitForHeads({{{0, 0, Width, Height}, 0, 0, {0, 0}}}));
  EXPECT_EQ(ReadText(StderrPath()), Said);
}

// ---- The display's power -----------------------------------------------------

struct TPowerCase {
  const char* Name;
  std::vector<std::string> Args;
};

void PrintTo(const TPowerCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverDisplayPower : public SaverE2e, public ::testing::WithParamInterface<TPowerCase> {
 protected:
  fs::path PowerFile() const { return Dir / "dpms"; }
  void SetPower(const char* State) { std::ofstream(PowerFile()) << State << "\n"; }
  // How many times the stand-in has answered.
  size_t Answers() {
    const std::string Log = ReadText(PowerFile().string() + ".log");
    return static_cast<size_t>(std::count(Log.begin(), Log.end(), '\n'));
  }
  // What the stand-in last answered: "on", "off", or "" before any answer.
  std::string LastAnswer() {
    const std::string Log = ReadText(PowerFile().string() + ".log");
    const size_t End = Log.rfind('\n');
    if (End == std::string::npos) return "";
    const size_t Start = Log.rfind('\n', End - 1);
    return Log.substr(Start == std::string::npos ? 0 : Start + 1, End - Start - 1);
  }
  // Whether the screen shows the balls moving from Before on.
  bool Moves(const TBitmap& Before) {
    return Eventually(
        [&] { return Differing(Shot(0, ServerWidth, ServerHeight), Before, ServerBits) > 200; });
  }
};

// No frames while the monitors are dark: the picture stays as it was. Once
// they are lit again the balls move on.
TEST_P(SaverDisplayPower, DrawsNothingWhileTheMonitorsAreDark) {
  SetPower("on");
  // The stand-in goes before the sanitizer's runtime, which must be told
  // that this is meant.
  const char* Asan = std::getenv("ASAN_OPTIONS");
  StartProcess(GetParam().Args,
               {"LD_PRELOAD=" KESTRINO_DPMS_STANDIN, "KESTRINO_TEST_DPMS=" + PowerFile().string(),
                "ASAN_OPTIONS=" + std::string(Asan != nullptr ? Asan + std::string(":") : "") +
                    "verify_asan_link_order=0"});
  const TBitmap Room = ExpectedRoom(Settings, ServerWidth, ServerHeight);
  const TBitmap First = WaitForRoom(Root, Room, ServerWidth, ServerHeight);
  ASSERT_TRUE(Moves(First)) << "the balls never moved; " << ReadText(StderrPath());

  SetPower("off");
  ASSERT_TRUE(Eventually([&] { return LastAnswer() == "off"; })) << "the saver never asked";
  // Two more looks at the power: a frame let through by any look shows.
  const TBitmap Dark = Shot(0, ServerWidth, ServerHeight);
  const size_t Looked = Answers();
  ASSERT_TRUE(Eventually([&] { return Answers() >= Looked + 2; })) << "the saver stopped asking";
  EXPECT_EQ(Differing(Shot(0, ServerWidth, ServerHeight), Dark, ServerBits), 0)
      << "frames were drawn while the monitors were dark";

  SetPower("on");
  EXPECT_TRUE(Moves(Dark)) << "the balls did not move again once the monitors were lit";
}

INSTANTIATE_TEST_SUITE_P(Modes, SaverDisplayPower,
                         ::testing::Values(TPowerCase{"Saver", {"/s"}},
                                           TPowerCase{"Hack",
                                                      {"-root", "-balls", "4", "-radius", "50"}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Pictures without memory ------------------------------------------------

struct TNoMemoryCase {
  const char* Name;
  long Megabytes;  // the saver's address space at most
  const char* Lacking;
};

void PrintTo(const TNoMemoryCase& C, std::ostream* Out) { *Out << C.Name; }

// A 3000 x 3000 screen and a saver whose address space is bounded
// (prlimit): the 36 MB display picture cannot be had in 40 MB, nor the
// room's pictures beside it in 80 MB. Either way the saver says so once,
// covers the screen in black and holds the input and the password check.
// (An address space bounded so is no place for AddressSanitizer's shadow.)
class SaverWithoutMemory : public MonitorsE2e, public ::testing::WithParamInterface<TNoMemoryCase> {
 protected:
  static constexpr int Side = 3000;
  void StartServer() override { StartXvfb(Side, Side); }
};

TEST_P(SaverWithoutMemory, CoversTheScreenPlainly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space cannot be bounded under AddressSanitizer";
#endif
  WriteRegistry("[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n");
  InstallLibrary("wrong", "PASSWORD.CPL");
  MakeDesktop(WhitePixel(D, DefaultScreen(D)));
  Children.push_back(std::make_unique<TProcess>(
      std::vector<std::string>{"prlimit", "--as=" + std::to_string(GetParam().Megabytes << 20),
                               KESTRINO_PATH, "/s"},
      Environment(), StderrPath()));
  TProcess& Saver = *Children.back();
  const Window W = WaitForWindow(Saver, "Balls");
  ASSERT_NE(W, None);
  const std::string Said = "kestrino: cannot draw on monitors spanning 3000x3000 (" +
                           std::string(GetParam().Lacking) + "); the screen stays black\n";
  EXPECT_TRUE(Eventually([&] { return ReadText(StderrPath()) == Said; })) << ReadText(StderrPath());
  EXPECT_TRUE(WaitForHeads({{{0, 0, Side, Side}, 0, 0, {0, 0}}}));
  std::string Lost;
  EXPECT_TRUE(Eventually([&] { return (Lost = HoldLost(W)).empty(); })) << Lost;
  Key("a");
  EXPECT_TRUE(Eventually([&] {
    return Calls() == "VerifyScreenSavePwd " + std::to_string(W) + "\n";
  })) << Calls();
  ExpectRunning(Saver, "a wrong password");
  EXPECT_EQ(ReadText(StderrPath()), Said);
}

INSTANTIATE_TEST_SUITE_P(
    Lacking, SaverWithoutMemory,
    ::testing::Values(TNoMemoryCase{"ThePicture", 40, "no memory for the picture"},
                      TNoMemoryCase{"TheScenes", 80, "no memory for the scenes"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Kestrino
