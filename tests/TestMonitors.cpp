// The saver across several monitors: which monitors are believed, how they
// are ordered, which scenes they get with which seeds, and that scenes
// stepped side by side on their own threads draw exactly what each draws
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "Pictures.h"
#include "base/Fault.h"
#include "shell/Monitors.h"
#include "shell/SceneSet.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "(" + ...
std::string Show(const TRect& R) {
  std::string Text = "(";
  for (const int32_t V : {R.Left, R.Top, R.Right, R.Bottom}) Text += std::to_string(V) + ",";
  Text.back() = ')';
  return Text;
}

std::string Show(const TMonitorList& List) {
  std::string Text;
  for (const TMonitor& M : List) Text += Show(M.Rect) + (M.Primary ? "P " : " ");
  return Text;
}

std::string Show(const std::vector<TRect>& Rects) {
  std::string Text;
  for (const TRect& R : Rects) Text += Show(R) + " ";
  return Text;
}

const TRect Left{-1280, 56, 0, 1080};  // left of the primary, lower down
const TRect Main{0, 0, 1920, 1080};
const TRect Right{1920, 0, 3200, 1024};

TEST(Monitors, Order) {
  struct TCase {
    const char* Name;
    TMonitorList Given, Ordered;
  };
  const TCase Cases[] = {
      {"primary first", {{Right, false}, {Main, true}}, {{Main, true}, {Right, false}}},
      {"then top down, then left to right",
       {{Right, false}, {Left, false}, {Main, true}, {{0, -900, 1600, 0}, false}},
       {{Main, true}, {{0, -900, 1600, 0}, false}, {Right, false}, {Left, false}}},
      {"no primary: the first in order becomes it",
       {{Right, false}, {Main, false}},
       {{Main, true}, {Right, false}}},
      {"two primaries: the first keeps it",
       {{Right, true}, {Main, true}},
       {{Main, true}, {Right, false}}},
      {"clones and empty rectangles dropped",
       {{Main, false}, {{5, 5, 5, 900}, false}, {Main, true}, {Right, false}},
       {{Main, true}, {Right, false}}},
      {"none", {}, {}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Show(OrderMonitors(C.Given)), Show(C.Ordered)) << C.Name;
}

TEST(Monitors, SceneRectsByMode) {
  const TMonitorList L = OrderMonitors({{Left, false}, {Main, true}, {Right, false}});
  EXPECT_EQ(Show(MonitorBounds(L)), Show(TRect{-1280, 0, 3200, 1080}));
  EXPECT_EQ(Show(SceneRects(L, mmEach)), Show(std::vector<TRect>{Main, Right, Left}));
  EXPECT_EQ(Show(SceneRects(L, mmSpan)), Show(std::vector<TRect>{{-1280, 0, 3200, 1080}}));
  EXPECT_EQ(Show(SceneRects(L, mmPrimary)), Show(std::vector<TRect>{Main}));
  // A byte the setting does not know is the default.
  EXPECT_EQ(MonitorModeOf(7), mmEach);
  EXPECT_EQ(MonitorModeOf(2), mmPrimary);
  EXPECT_TRUE(SceneRects({}, mmEach).empty());
  // Outputs laid over each other in part share one scene across them.
  const TMonitorList Overlapping = OrderMonitors({{Main, true}, {{1000, 0, 2280, 1024}, false}});
  EXPECT_EQ(Show(SceneRects(Overlapping, mmEach)), Show(std::vector<TRect>{{0, 0, 2280, 1080}}));
}

TEST(Monitors, SeedsRepeatTheRunAndDiffer) {
  for (const uint32_t Run : {0u, 1234u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SceneSeed(Run, 0), Run);  // one monitor: the run as it always was
    std::set<uint32_t> Seeds;
    for (int32_t K = 0; K < 64; ++K) Seeds.insert(SceneSeed(Run, K));
    EXPECT_EQ(Seeds.size(), 64u) << Run;
  }
}

TEST(Monitors, CoveredAreaCountsEachPixelOnce) {
  const TRect Screen{0, 0, 3200, 1080};
  EXPECT_EQ(CoveredArea({{Main}, {Right}}, Screen), 1920 * 1080 + 1280 * 1024);
  EXPECT_EQ(CoveredArea({{Main}, {Main}}, Screen), 1920 * 1080);
  EXPECT_EQ(CoveredArea({{{0, 0, 100, 100}}, {{50, 50, 150, 150}}}, Screen), 17500);
  EXPECT_EQ(CoveredArea({{Left}}, Screen), 0);  // off the screen
  EXPECT_EQ(CoveredArea({}, Screen), 0);
}

TEST(Monitors, BelievedWhereTheReportsDisagree) {
  const TRect Root{0, 0, 3200, 1080};
  const TMonitorList RandROne{{Main, true}};
  const TMonitorList RandRBoth{{Main, true}, {Right, false}};
  const TMonitorList XineramaBoth{{Main, true}, {Right, false}};
  // Heads stacked at (0, 0), as a server without real heads lists them.
  const TMonitorList Stacked{{{0, 0, 1280, 1024}, true}, {{0, 0, 1280, 1024}, false}};
  struct TCase {
    const char* Name;
    const TMonitorList &Outputs, &Heads, &Believed;
  };
  const TCase Cases[] = {
      {"heads light pixels no output shows", RandROne, XineramaBoth, XineramaBoth},
      {"the two agree", RandRBoth, XineramaBoth, RandRBoth},
      {"more heads, but inside the outputs", RandROne, Stacked, RandROne},
      {"no outputs", {}, XineramaBoth, XineramaBoth},
      {"no heads", RandRBoth, {}, RandRBoth},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Show(BelievedMonitors(C.Outputs, C.Heads, Root)), Show(C.Believed)) << C.Name;
  }
}

// What a display server reports is cut to the root window: monitors set
// far outside it, or in their thousands, by any client.
TEST(Monitors, ClippedToTheScreen) {
  const TRect Root{0, 0, 1920, 1080};
  struct TCase {
    const char* Name;
    TMonitorList Given, Kept;
  };
  TMonitorList Many, FirstOfMany;
  for (int32_t I = 0; I < 70; ++I) {
    Many.push_back({{I * 20, 500, I * 20 + 20, 520}, I == 69});
  }
  FirstOfMany.push_back({{69 * 20, 500, 70 * 20, 520}, true});
  for (int32_t I = 0; I < 63; ++I) FirstOfMany.push_back({{I * 20, 500, I * 20 + 20, 520}, false});
  const TCase Cases[] = {
      {"inside: kept as it is", {{Main, true}}, {{Main, true}}},
      {"far outside (xrandr's 20000x20000+20000+20000): dropped",
       {{Main, true}, {{20000, 20000, 40000, 40000}, false}},
       {{Main, true}}},
      {"across an edge: cut at it",
       {{{1000, -100, 2500, 700}, true}, {{-300, 800, 200, 1300}, false}},
       {{{1000, 0, 1920, 700}, true}, {{0, 800, 200, 1080}, false}}},
      {"touching the edge from outside: dropped",
       {{Main, true}, {{1920, 0, 3200, 1024}, false}},
       {{Main, true}}},
      {"the primary outside: the first left becomes it",
       {{{-1280, 0, 0, 1024}, true}, {{960, 0, 1920, 1080}, false}, {{0, 0, 960, 1080}, false}},
       {{{0, 0, 960, 1080}, true}, {{960, 0, 1920, 1080}, false}}},
      {"alike once cut: one", {{{0, 0, 2500, 1080}, true}, {Main, false}}, {{Main, true}}},
      {"none left", {{{20000, 0, 20001, 1}, true}}, {}},
      {"more than 64: the primary, then the first in order", Many, FirstOfMany},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Show(ClipMonitors(C.Given, Root)), Show(C.Kept)) << C.Name;
  }
  EXPECT_EQ(MaxMonitors, 64u);
}

TSettings SceneSettings(uint8_t Mode) {
  TSettings S;
  S.NumBalls = 3;
  S.Radius = 12;
  S.RenderMode = Mode;
  return S;
}

// Scenes of different sizes on one picture, on one thread and on several:
// every frame of each equals the frame of a lone scene of its size and
// seed, and the pixels between them stay as they were.
TEST(SceneSet, EachSceneAsItIsAlone) {
  const std::vector<TRect> Rects{{0, 0, 96, 72}, {96, 8, 160, 56}, {0, 72, 40, 102}};
  constexpr uint32_t Sentinel = 0x00ABCDEF, RunSeed = 77;
  for (const uint8_t Mode : {mdFlat, mdPhong, mdWireframe}) {
    for (const int32_t Threads : {1, 3}) {
      const std::string What =
          "mode " + std::to_string(Mode) + ", " + std::to_string(Threads) + " threads";
      const TSettings Settings = SceneSettings(Mode);
      TBitmap Picture(170, 110);
      Picture.FillRect({0, 0, 170, 110}, Sentinel);
      const uint32_t Between = Picture.Row(0)[0];
      TSceneSet Set(Picture, Rects, Settings, RunSeed, Threads);
      ASSERT_EQ(Set.ThreadCount(), Threads) << What;
      std::vector<TScene> Alone;
      Alone.reserve(3);  // scenes stay where they were built
      for (int32_t K = 0; K < 3; ++K) {
        const TRect& R = Rects[static_cast<size_t>(K)];
        Alone.emplace_back(R.Right - R.Left, R.Bottom - R.Top, Settings, SceneSeed(RunSeed, K));
      }
      for (int Frame = 0; Frame <= 12; ++Frame) {
        for (int32_t K = 0; K < 3; ++K) {
          ASSERT_TRUE(SamePixels(Cut(Picture, Rects[static_cast<size_t>(K)]),
                                 Alone[static_cast<size_t>(K)].Picture()))
              << What << ", scene " << K << ", frame " << Frame;
        }
        Set.ProcessNextFrame();
        for (TScene& S : Alone) S.ProcessNextFrame();
      }
      EXPECT_EQ(Picture.Row(0)[165], Between) << What;
      EXPECT_EQ(Picture.Row(105)[100], Between) << What;
    }
  }
}

TEST(SceneSet, RectanglesTooSmallGetNoScene) {
  TBitmap Picture(80, 60);
  TSceneSet Set(Picture, {{0, 0, 64, 48}, {64, 0, 65, 48}}, SceneSettings(mdGouraud), 5, 2);
  ASSERT_EQ(Set.Count(), 2);
  EXPECT_NE(Set.Scene(0), nullptr);
  EXPECT_EQ(Set.Scene(1), nullptr);
  Set.ProcessNextFrame();
}

// The saver window over two monitors, the second left of the primary and
// lower down, so that the virtual screen starts at a negative x.
struct TTwoMonitors {
  TFakeOs Os;
  TFakeWindow Window;
  TRunContext Context;
  TForm1 Form{Context, Os, Window};

  explicit TTwoMonitors(const char* Monitors) {
    Window.Screens = {{{0, 0, 64, 48}, true}, {{-40, 8, 0, 38}, false}};
    Window.Cursor = {-20, 30};
    Os.Settings.Values = {{"NumBalls", "2"}, {"Radius", "10"}, {"Monitors", Monitors}};
    Context.SeedSource = [] { return 31u; };
    Form.FormCreate();
    Form.FormActivate();
  }
};

TEST(SaverWindowMonitors, PictureScenesAndBlits) {
  struct TCase {
    const char* Setting;
    std::vector<TRect> Scenes;  // in the picture's coordinates
  };
  const TCase Cases[] = {
      {"0", {{40, 0, 104, 48}, {0, 8, 40, 38}}},
      {"1", {{0, 0, 104, 48}}},
      {"2", {{40, 0, 104, 48}}},
      {"9", {{40, 0, 104, 48}, {0, 8, 40, 38}}},
  };
  for (const TCase& C : Cases) {
    TTwoMonitors S(C.Setting);
    EXPECT_EQ(S.Window.Created.X, 104) << C.Setting;
    EXPECT_EQ(S.Window.Created.Y, 48) << C.Setting;
    EXPECT_EQ(S.Window.Covered, (TRect{-40, 0, 64, 48})) << C.Setting;
    ASSERT_NE(S.Form.Scenes(), nullptr);
    std::vector<TRect> Scenes;
    for (int32_t K = 0; K < S.Form.Scenes()->Count(); ++K)
      Scenes.push_back(S.Form.Scenes()->Rect(K));
    EXPECT_EQ(Show(Scenes), Show(C.Scenes)) << C.Setting;
    S.Form.Timer1Timer();
    // Only the monitors go to the window, whatever shows on them.
    EXPECT_EQ(Show(S.Window.Blitted), Show(std::vector<TRect>{{40, 0, 104, 48}, {0, 8, 40, 38}}))
        << C.Setting;
    const uint32_t OnSecond = S.Window.Display.Row(20)[20];
    if (std::string(C.Setting) == "2") {
      EXPECT_EQ(OnSecond, 0u) << "the other monitor is black";
    } else {
      EXPECT_NE(OnSecond, 0u) << C.Setting;
    }
  }
}

// The saver's scenes run on no more threads than the processors the
// platform says the process may use, and on no more than one per scene.
TEST(SaverWindowMonitors, ThreadsFollowTheUsableCpus) {
  struct TCase {
    const char* Setting;
    int32_t Cpus, Threads;
  };
  const TCase Cases[] = {
      {"0", 1, 1},
      {"0", 2, 2},
      {"0", 16, 2},
      {"1", 16, 1},
  };
  for (const TCase& C : Cases) {
    TTwoMonitors S(C.Setting);
    S.Os.Cpus = C.Cpus;
    S.Form.FormActivate();  // the scenes built afresh
    ASSERT_NE(S.Form.Scenes(), nullptr);
    EXPECT_EQ(S.Form.Scenes()->ThreadCount(), C.Threads)
        << "Monitors " << C.Setting << ", " << C.Cpus << " processors";
  }
}

// After the first frame of new scenes, a frame sends only where the balls
// were and are; the screen still shows every monitor's picture whole.
TEST(SaverWindowMonitors, FramesSendOnlyWhatChanged) {
  const std::vector<TRect> Monitors{{40, 0, 104, 48}, {0, 8, 40, 38}};
  const auto Area = [](const std::vector<TRect>& Rects) {
    int64_t Sum = 0;
    for (const TRect& R : Rects) Sum += int64_t{R.Right - R.Left} * (R.Bottom - R.Top);
    return Sum;
  };
  for (const char* Setting : {"0", "1", "2"}) {
    TTwoMonitors S(Setting);
    for (int Frame = 0; Frame < 12; ++Frame) {
      S.Form.Timer1Timer();
      if (Frame == 0) {
        EXPECT_EQ(Show(S.Window.Blitted), Show(Monitors)) << Setting;
      } else {
        EXPECT_LT(Area(S.Window.Blitted), Area(Monitors)) << Setting << ", frame " << Frame;
      }
      for (const TRect& M : Monitors) {
        ASSERT_TRUE(SamePixels(Cut(S.Window.Screen, M), Cut(S.Window.Display, M)))
            << Setting << ", frame " << Frame;
      }
    }
    // New scenes show whole again.
    S.Form.FormActivate();
    S.Form.Timer1Timer();
    EXPECT_EQ(Show(S.Window.Blitted), Show(Monitors)) << Setting;
  }
}

// Each monitor's picture is that of a lone scene of its size, seeded as
// SceneSeed says from the run's seed.
TEST(SaverWindowMonitors, EachMonitorShowsItsOwnRun) {
  TTwoMonitors S("0");
  TSettings Settings;
  Settings.NumBalls = 2;
  Settings.Radius = 10;
  TScene Primary(64, 48, Settings, 31), Second(40, 30, Settings, SceneSeed(31, 1));
  for (int Frame = 0; Frame < 5; ++Frame) {
    S.Form.Timer1Timer();
    Primary.ProcessNextFrame();
    Second.ProcessNextFrame();
  }
  EXPECT_TRUE(SamePixels(Cut(S.Window.Display, {40, 0, 104, 48}), Primary.Picture()));
  EXPECT_TRUE(SamePixels(Cut(S.Window.Display, {0, 8, 40, 38}), Second.Picture()));
}

// Pointer positions are virtual-screen coordinates, negative left of the
// primary; the 3-pixel rule holds there as anywhere.
TEST(SaverWindowMonitors, PointerOnTheLeftMonitorEndsTheSaver) {
  TTwoMonitors S("0");
  EXPECT_EQ(S.Form.LastMouseX, -20);
  S.Form.FormMouseMove(-22, 32);
  EXPECT_FALSE(S.Form.Closed());
  S.Form.FormMouseMove(-23, 33);
  EXPECT_TRUE(S.Form.Closed());
}

// While the display is off or the window wholly covered, no frame is drawn
// or shown; afterwards the scenes go on from the frame where they stopped.
TEST(SaverWindowMonitors, NoFramesWhileNobodySees) {
  TTwoMonitors Paused("0"), Steady("0");
  for (int Frame = 0; Frame < 3; ++Frame) {
    Paused.Form.Timer1Timer();
    Steady.Form.Timer1Timer();
  }
  const TBitmap Before = Paused.Window.Display;
  const int Blits = Paused.Window.Blits;
  Paused.Form.DisplayPowerChanged(false);
  for (int Tick = 0; Tick < 4; ++Tick) Paused.Form.Timer1Timer();
  Paused.Form.DisplayPowerChanged(true);
  Paused.Form.ObscuredChanged(true);
  for (int Tick = 0; Tick < 4; ++Tick) Paused.Form.Timer1Timer();
  EXPECT_FALSE(Paused.Form.Showing());
  EXPECT_EQ(Paused.Window.Blits, Blits);
  EXPECT_TRUE(SamePixels(Paused.Window.Display, Before));
  Paused.Form.ObscuredChanged(false);
  EXPECT_TRUE(Paused.Form.Showing());
  for (int Frame = 0; Frame < 3; ++Frame) {
    Paused.Form.Timer1Timer();
    Steady.Form.Timer1Timer();
  }
  EXPECT_TRUE(SamePixels(Paused.Window.Display, Steady.Window.Display));
}

// A monitor unplugged: the picture shrinks to the one left, whose room
// starts afresh.
TEST(SaverWindowMonitors, MonitorsChangedRebuilds) {
  TTwoMonitors S("0");
  S.Window.Screens = {{{0, 0, 64, 48}, true}};
  S.Form.MonitorsChanged();
  EXPECT_EQ(S.Window.Created.X, 64);
  EXPECT_EQ(S.Window.Covered, (TRect{0, 0, 64, 48}));
  ASSERT_EQ(S.Form.Scenes()->Count(), 1);
  EXPECT_EQ(Show(S.Window.Blitted), Show(std::vector<TRect>{{0, 0, 64, 48}}));
}

// ---- Layouts the saver cannot draw -------------------------------------------

// A saver window whose pictures may fail, and that records what it was told
// of plain covering.
class TPlainWindow : public TFakeWindow {
 public:
  // With PictureFails, the picture's memory is refused by a throw.
  TBitmapView MakePicture(int32_t Width, int32_t Height) override {
    if (PictureFails) throw std::bad_alloc();
    return TFakeWindow::MakePicture(Width, Height);
  }
};

// Pixel memory that runs out once the display picture is made.
bool PixelsRunOut = false;
void* RunningOutAllocate(size_t Bytes, bool) {
  return PixelsRunOut ? nullptr : std::calloc(Bytes, 1);
}
void RunningOutRelease(void* Block, size_t, bool) { std::free(Block); }

class ScenesOutOfMemory : public TPlainWindow {
 public:
  ScenesOutOfMemory() : Previous(SetPixelMemory({RunningOutAllocate, RunningOutRelease})) {}
  ~ScenesOutOfMemory() override {
    PixelsRunOut = false;
    SetPixelMemory(Previous);
  }
  TBitmapView MakePicture(int32_t Width, int32_t Height) override {
    const TBitmapView Made = TPlainWindow::MakePicture(Width, Height);
    PixelsRunOut = true;
    return Made;
  }

 private:
  TPixelMemory Previous;
};

struct TUndrawableCase {
  const char* Name;
  TRect Monitor;
  std::function<std::unique_ptr<TPlainWindow>()> Make;
  std::string Why;
};

// No scene, a black window over the monitors, the reason told once, and the
// input and the password check as ever: a wrong password keeps the saver,
// a right one ends it.
TEST(SaverWindowMonitors, AnUndrawableLayoutIsCoveredPlainly) {
  const auto Plain = [] { return std::make_unique<TPlainWindow>(); };
  const auto FailingPicture = [] {
    auto W = std::make_unique<TPlainWindow>();
    W->PictureFails = true;
    return W;
  };
  const TUndrawableCase Cases[] = {
      {"wider than any picture",
       {0, 0, 16385, 10},
       Plain,
       "cannot draw on monitors spanning 16385x10 (at most 16384x16384); the screen stays black"},
      {"higher than any picture, left of the origin",
       {-50, -20000, 14, 10},
       Plain,
       "cannot draw on monitors spanning 64x20010 (at most 16384x16384); the screen stays "
       "black"},
      {"no memory for the picture",
       {0, 0, 64, 48},
       FailingPicture,
       "cannot draw on monitors spanning 64x48 (no memory for the picture); the screen stays "
       "black"},
      {"no memory for the scenes",
       {0, 0, 64, 48},
       [] { return std::make_unique<ScenesOutOfMemory>(); },
       "cannot draw on monitors spanning 64x48 (no memory for the scenes); the screen stays "
       "black"},
  };
  for (const TUndrawableCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFaultRecorder Faults;  // what the renderer traps on its way
    TFakeOs Os;
    Os.UsePassword = 1;
    std::unique_ptr<TPlainWindow> Window = C.Make();
    Window->Screens = {{C.Monitor, true}};
    TRunContext Context;
    TForm1 Form(Context, Os, *Window);
    Form.FormCreate();
    Form.FormActivate();
    EXPECT_EQ(Form.Scenes(), nullptr);
    EXPECT_TRUE(Window->Display.Empty());
    EXPECT_EQ(Window->Covered, C.Monitor);
    ASSERT_EQ(Window->Plain.size(), 1u);
    EXPECT_EQ(Window->Plain[0], std::make_pair(C.Why, true));
    Form.Timer1Timer();
    Form.FormPaint();
    EXPECT_TRUE(Window->Blitted.empty()) << "nothing but black";
    EXPECT_EQ(Os.CursorCount, -1);

    Form.FormKeyPress();
    EXPECT_EQ(Os.Libraries.Verified.size(), 1u);
    EXPECT_FALSE(Form.Closed());
    // Active again after the password dialog: covered plainly again, told
    // no more.
    Form.FormActivate();
    ASSERT_EQ(Window->Plain.size(), 2u);
    EXPECT_EQ(Window->Plain[1], std::make_pair(C.Why, false));
    Os.Libraries.VerifyAnswer = true;
    Form.FormKeyPress();
    EXPECT_TRUE(Form.Closed());
  }
}

// Monitors that can be drawn again get scenes again; a layout that cannot,
// coming after them, is told again.
TEST(SaverWindowMonitors, LayoutsDrawableAgainAndNot) {
  TFakeOs Os;
  TPlainWindow Window;
  Window.Screens = {{{0, 0, 16385, 2}, true}};
  TRunContext Context;
  TForm1 Form(Context, Os, Window);
  Form.FormCreate();
  Form.FormActivate();
  EXPECT_EQ(Form.Scenes(), nullptr);
  // The largest picture there is gets its scene.
  Window.Screens = {{{0, 0, 16384, 2}, true}};
  Form.MonitorsChanged();
  ASSERT_NE(Form.Scenes(), nullptr);
  EXPECT_EQ(Window.Display.Width(), 16384);
  Window.Screens = {{{0, 0, 64, 48}, true}, {{64, 0, 128, 16385}, false}};
  Form.MonitorsChanged();
  EXPECT_EQ(Form.Scenes(), nullptr);
  ASSERT_EQ(Window.Plain.size(), 2u);
  EXPECT_TRUE(Window.Plain[0].second);
  EXPECT_TRUE(Window.Plain[1].second) << "a new failure after scenes is told again";
  EXPECT_NE(Window.Plain[1].first.find("128x16385"), std::string::npos) << Window.Plain[1].first;
}

}  // namespace
}  // namespace Kestrino
