// Kestrino.scr end to end under Wine on two monitors, and with the display
// going off and on.
//
// scripts/wine-e2e.sh runs these tests (the suites whose names hold
// "TwoMonitors") on an X server of two Xinerama heads, side by side: Xephyr,
// nested in the Xvfb, which Wine shows as two monitors. The layouts differ in
// which head is the primary monitor; Wine puts the primary at (0, 0), so the
// other one lies right of it or at negative coordinates left of it. The
// tests take the monitors as Windows lists them and drive the saver through
// the Wine driver of TestSaverWine.cpp.
//
// Wine never says that the display went off: its power notifications are a
// stub. The tests send the saver the message Windows would, with its setting
// written into the saver's own memory, where the message's pointer must
// point.
#include <gtest/gtest.h>
// clang-format off
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Pictures.h"
#include "behaviour/SaverDriver.h"
#include "platform/win32/Win32FrontEnd.h"
#include "shell/Monitors.h"
#include "wine/PowerMessage.h"
#include "wine/ProcessMemory.h"

namespace Kestrino {
namespace {

using namespace std::chrono_literals;

// What the tests' saver shows: enough balls that some are always in sight.
constexpr TSettings BallSettings{12, 50, 1, 85};

// The saver's file, as its process's command line names it: on Wine's Z:
// drive, which is the Unix root.
const std::string SaverProgram = [] {
  std::string Path = "Z:" KESTRINO_SCR_PATH;
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return Path;
}();

// The share of a monitor's pixels that the balls may cover.
constexpr double MaxBallShare = 0.4;

// The monitors as Windows lists them, the primary first.
TMonitorList ListedMonitors() {
  TMonitorList List = DisplayMonitors();
  std::stable_partition(List.begin(), List.end(), [](const TMonitor& M) { return M.Primary; });
  return List;
}

int32_t Width(const TRect& R) { return R.Right - R.Left; }
int32_t Height(const TRect& R) { return R.Bottom - R.Top; }

bool Inside(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

// How often the threads of the one process running Program have woken up,
// as Linux counts it (their voluntary context switches), read through
// Wine's Z: drive; -1 when there is no such process. A thread that waits
// for a timer wakes on every tick, however little it then does.
int64_t WakeUps(const std::string& Program) {
  namespace fs = std::filesystem;
  std::error_code Error;
  std::vector<fs::path> Found;
  for (const fs::directory_entry& Entry : fs::directory_iterator("Z:\\proc", Error)) {
    const std::string Name = Entry.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadText(Entry.path() / "cmdline").find(Program) != std::string::npos) {
      Found.push_back(Entry.path());
    }
  }
  if (Found.size() != 1) return -1;
  int64_t Sum = 0;
  for (const fs::directory_entry& Task : fs::directory_iterator(Found[0] / "task", Error)) {
    std::istringstream Status(ReadText(Task.path() / "status"));
    for (std::string Line; std::getline(Status, Line);) {
      if (Line.starts_with("voluntary_ctxt_switches:")) Sum += std::stoll(Line.substr(24));
    }
  }
  return Sum;
}

class TwoMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver = MakeSaverDriver();
    Driver->Open();
    Monitors = ListedMonitors();
    ASSERT_EQ(Monitors.size(), 2u)
        << "the display shows no two monitors: run these tests through scripts/wine-e2e.sh's "
           "--monitors";
    ASSERT_TRUE(Monitors[0].Primary);
    Screen = MonitorBounds(Monitors);
  }
  void TearDown() override { Driver->Close(); }

  const TRect& Primary() const { return Monitors[0].Rect; }
  const TRect& Other() const { return Monitors[1].Rect; }

  // The settings file, with Settings and the Monitors setting.
  void WriteSettings(const TSettings& Settings) {
    wchar_t AppData[MAX_PATH] = L"";
    ASSERT_NE(GetEnvironmentVariableW(L"APPDATA", AppData, MAX_PATH), 0u);
    TIniKeys Keys = SettingsKeys(Settings);
    Keys["Monitors"] = std::to_string(Settings.Monitors);
    std::ofstream Out(std::filesystem::path(AppData) / SettingsFileName, std::ios::binary);
    Out << "[" << SettingsSection << "]\r\n";
    for (const auto& [Key, Value] : Keys) Out << Key << "=" << Value << "\r\n";
  }

  // Starts the full-screen saver with Settings and waits until its window
  // shows and covers every monitor; the window, or null.
  HWND StartSaver(const TSettings& Settings) {
    WriteSettings(Settings);
    Saver = &Driver->Start({"/s"});
    HWND Window = nullptr;
    Eventually([&] { return (Window = FindWindowW(L"KestrinoSaver", L"Balls")) != nullptr; }, 10s,
               [&] { Driver->Pause(50ms); });
    if (Window == nullptr) {
      ADD_FAILURE() << "no saver window";
      return nullptr;
    }
    RECT Area{};
    GetWindowRect(Window, &Area);
    EXPECT_EQ((TRect{Area.left, Area.top, Area.right, Area.bottom}), Screen)
        << "the window does not cover the monitors' bounds";
    SetForegroundWindow(Window);
    return Window;
  }

  // What the screen shows over the monitors' bounds: the picture's corner
  // is the saver window's, which lies there.
  TBitmap Shot(HWND Window) {
    return Driver->Shot(reinterpret_cast<uintptr_t>(Window), Width(Screen), Height(Screen));
  }

  // The picture the saver draws before any ball flies in: the room of
  // Settings on each of Scenes (rectangles of the virtual screen), black
  // elsewhere.
  TBitmap RoomsOn(const std::vector<TRect>& Scenes, const TSettings& Settings) const {
    TBitmap Picture(Width(Screen), Height(Screen));
    for (const TRect& Scene : Scenes) {
      const TBitmap Room = ExpectedRoom(Settings, Width(Scene), Height(Scene));
      for (int32_t Y = 0; Y < Height(Scene); ++Y) {
        std::memcpy(Picture.Row(Y + Scene.Top - Screen.Top) + (Scene.Left - Screen.Left),
                    Room.Row(Y), static_cast<size_t>(Width(Scene)) * sizeof(uint32_t));
      }
    }
    return Picture;
  }

  // How many pixels of each monitor differ between two pictures of the
  // screen.
  std::vector<int64_t> DifferingOnMonitors(const TBitmap& Picture, const TBitmap& Reference) {
    std::vector<int64_t> Counts;
    for (const TMonitor& M : Monitors) {
      Counts.push_back(Differing(Cut(Picture, RelativeTo(M.Rect, Screen)),
                                 Cut(Reference, RelativeTo(M.Rect, Screen)), Driver->ScreenBits()));
    }
    return Counts;
  }

  // Waits until every monitor shows Expected, apart from the balls on those
  // that show a scene (Lit); the picture, or an empty one (and a failure).
  TBitmap WaitForRooms(HWND Window, const TBitmap& Expected, const std::vector<bool>& Lit) {
    TBitmap Shown;
    std::vector<int64_t> Off;
    Eventually(
        [&] {
          TBitmap Picture = Shot(Window);
          Off = DifferingOnMonitors(Picture, Expected);
          for (size_t K = 0; K < Monitors.size(); ++K) {
            const double Allowed =
                Lit[K] ? MaxBallShare * Width(Monitors[K].Rect) * Height(Monitors[K].Rect) : 0;
            if (Off[K] > Allowed) return false;
          }
          Shown = std::move(Picture);
          return true;
        },
        20s, [&] { Driver->Pause(100ms); });
    if (Shown.Empty()) {
      for (size_t K = 0; K < Monitors.size(); ++K) {
        ADD_FAILURE() << "monitor " << K << " never showed its picture: " << Off[K]
                      << " pixels differ";
      }
    }
    return Shown;
  }

  // Waits until every monitor in Lit has changed by more than a few pixels
  // since Before (its balls move), and checks meanwhile that the others
  // still show Expected; whether they all changed.
  bool WaitForMovingBalls(HWND Window, const TBitmap& Before, const TBitmap& Expected,
                          const std::vector<bool>& Lit) {
    std::vector<bool> Moved(Monitors.size(), false);
    std::vector<int64_t> DrawnOnDark(Monitors.size(), 0);
    const bool AllMoved = Eventually(
        [&] {
          const TBitmap Picture = Shot(Window);
          const std::vector<int64_t> Changed = DifferingOnMonitors(Picture, Before);
          const std::vector<int64_t> Off = DifferingOnMonitors(Picture, Expected);
          bool All = true;
          for (size_t K = 0; K < Monitors.size(); ++K) {
            if (Lit[K]) {
              Moved[K] = Moved[K] || Changed[K] > 50;
              All = All && Moved[K];
            } else {
              DrawnOnDark[K] = std::max(DrawnOnDark[K], Off[K]);
            }
          }
          return All;
        },
        10s, [&] { Driver->Pause(50ms); });
    EXPECT_EQ(DrawnOnDark, std::vector<int64_t>(Monitors.size(), 0))
        << "pixels drawn on a monitor without a scene";
    return AllMoved;
  }

  std::unique_ptr<TSaverDriver> Driver;
  TMonitorList Monitors;  // the primary first
  TRect Screen;           // their bounds, in virtual-screen coordinates
  TProgram* Saver = nullptr;
};

// ---- What each monitor shows ----------------------------------------------

struct TModeCase {
  const char* Name;
  uint8_t Monitors;  // the setting
  // The scenes' rectangles, for the primary and the other monitor and their
  // bounds.
  std::vector<TRect> (*Scenes)(const TRect& Primary, const TRect& Other, const TRect& Bounds);
};

void PrintTo(const TModeCase& C, std::ostream* Out) { *Out << C.Name; }

class TwoMonitorsModes : public TwoMonitors, public ::testing::WithParamInterface<TModeCase> {};

// The window covers both monitors; each monitor shows the room its scene
// draws for the scene's size, with balls moving over it, and a monitor that
// has no scene stays black.
TEST_P(TwoMonitorsModes, ShowTheirScenes) {
  const TModeCase& C = GetParam();
  TSettings Settings = BallSettings;
  Settings.Monitors = C.Monitors;
  const std::vector<TRect> Scenes = C.Scenes(Primary(), Other(), Screen);
  std::vector<bool> Lit;
  for (const TMonitor& M : Monitors) {
    const bool InScene = std::any_of(Scenes.begin(), Scenes.end(),
                                     [&](const TRect& S) { return Inside(M.Rect, S); });
    Lit.push_back(InScene);
  }
  const TBitmap Expected = RoomsOn(Scenes, Settings);

  const HWND Window = StartSaver(Settings);
  ASSERT_NE(Window, nullptr);
  EXPECT_NE(GetWindowLongPtrW(Window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  const TBitmap First = WaitForRooms(Window, Expected, Lit);
  ASSERT_FALSE(First.Empty());
  EXPECT_TRUE(WaitForMovingBalls(Window, First, Expected, Lit)) << "the balls stand still";
  EXPECT_TRUE(Saver->Running());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TwoMonitorsModes,
    ::testing::Values(TModeCase{"EachItsOwnRoom", mmEach,
                                [](const TRect& Primary, const TRect& Other, const TRect&) {
                                  return std::vector<TRect>{Primary, Other};
                                }},
                      TModeCase{"OneRoomAcrossBoth", mmSpan,
                                [](const TRect&, const TRect&, const TRect& Bounds) {
                                  return std::vector<TRect>{Bounds};
                                }},
                      TModeCase{"ThePrimaryOnly", mmPrimary,
                                [](const TRect& Primary, const TRect&, const TRect&) {
                                  return std::vector<TRect>{Primary};
                                }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- The pointer -------------------------------------------------------------

// The window takes the pointer on the other monitor too, in the virtual
// screen's coordinates (negative left of the primary monitor): a move
// straight down is not taken for a jump across, since the saver ends only
// when the pointer has moved 3 pixels both ways; a move across then ends it.
TEST_F(TwoMonitors, APointerMoveOnTheOtherMonitorEndsTheSaver) {
  SetCursorPos((Other().Left + Other().Right) / 2, (Other().Top + Other().Bottom) / 2);
  const HWND Window = StartSaver(BallSettings);
  ASSERT_NE(Window, nullptr);
  ASSERT_FALSE(
      WaitForRooms(Window, RoomsOn({Primary(), Other()}, BallSettings), {true, true}).Empty());
  Driver->MovePointerBy(0, 10);
  ExpectRunning(*Driver, *Saver, "a move straight down on the other monitor");
  Driver->MovePointerBy(10, 0);
  ExpectEnded(*Driver, *Saver, "a move across on the other monitor");
}

// ---- The display's power -------------------------------------------------------

struct TPowerStep {
  const char* Name;
  UINT Message;  // sent to the saver's window
  DWORD State;   // WM_POWERBROADCAST: the display's state
  bool Moving;   // the balls move afterwards; else the picture stands and the saver sleeps
};

// While the display is off the saver draws nothing and does not even wake
// up; when it is on again, or dimmed, the balls move on. After a display
// change it shows its rooms anew.
TEST_F(TwoMonitors, DisplayOffStopsTheFramesUntilItComesBack) {
  const TPowerStep Steps[] = {
      {"display off", WM_POWERBROADCAST, dpOff, false},
      {"display dimmed", WM_POWERBROADCAST, dpDimmed, true},
      {"display off again", WM_POWERBROADCAST, dpOff, false},
      {"display on", WM_POWERBROADCAST, dpOn, true},
      {"display change", WM_DISPLAYCHANGE, 0, true},
  };
  const HWND Window = StartSaver(BallSettings);
  ASSERT_NE(Window, nullptr);
  const TBitmap Expected = RoomsOn({Primary(), Other()}, BallSettings);
  const std::vector<bool> Lit{true, true};
  TBitmap Before = WaitForRooms(Window, Expected, Lit);
  ASSERT_FALSE(Before.Empty());
  for (const TPowerStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    if (Step.Message == WM_POWERBROADCAST) {
      const std::vector<unsigned char> Message = DisplayPowerMessage(Step.State);
      void* Setting = CopyIntoProcessOf(Window, Message.data(), Message.size());
      ASSERT_NE(Setting, nullptr);
      DWORD_PTR Result = 0;
      ASSERT_NE(
          SendMessageTimeoutW(Window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                              reinterpret_cast<LPARAM>(Setting), SMTO_ABORTIFHUNG, 5000, &Result),
          0);
    } else {
      const RECT Primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      SendMessageTimeoutW(Window, Step.Message, 32, MAKELPARAM(Primary.right, Primary.bottom),
                          SMTO_ABORTIFHUNG, 5000, nullptr);
    }
    const int64_t WokenBefore = WakeUps(SaverProgram);
    ASSERT_GE(WokenBefore, 0) << "no process of " << SaverProgram << " in /proc";
    if (Step.Moving) {
      Before = WaitForRooms(Window, Expected, Lit);
      ASSERT_FALSE(Before.Empty());
      EXPECT_TRUE(WaitForMovingBalls(Window, Before, Expected, Lit)) << "the balls stand still";
      EXPECT_GT(WakeUps(SaverProgram), WokenBefore) << "frames were drawn without waking";
    } else {
      // A frame under way when the message came may still reach the
      // screen: the picture stands once two shots in a row agree.
      TBitmap Stopped = Shot(Window);
      ASSERT_TRUE(Kestrino::Eventually(
          [&] {
            TBitmap Now = Shot(Window);
            const bool Still = DifferingOnMonitors(Now, Stopped) == std::vector<int64_t>{0, 0};
            Stopped = std::move(Now);
            return Still;
          },
          10s, [&] { Driver->Pause(50ms); }))
          << "the picture never stood still";
      const int64_t Woken = WakeUps(SaverProgram);
      Driver->Pause(1500ms);
      // The frame timer would wake the saver 45 times; a stray message
      // from the system may wake it once or twice.
      EXPECT_LE(WakeUps(SaverProgram) - Woken, 3) << "the saver kept waking up";
      EXPECT_EQ(DifferingOnMonitors(Shot(Window), Stopped), (std::vector<int64_t>{0, 0}))
          << "frames were drawn";
    }
    EXPECT_TRUE(Saver->Running());
  }
}

}  // namespace
}  // namespace Kestrino
