// The run loop over a window on a clock of its own (TFakeWindow): when the
// frames come, what stops and resumes them, the monitors' settle, rebuilds
// and the end of the run.
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "shell/SaverLoop.h"

namespace Kestrino {
namespace {

using std::chrono::milliseconds;

// A saver over Window, its scenes seeded 9, run until the script is over.
struct TLoopRun {
  TFakeOs Os;
  TFakeWindow Window;
  TRunContext Context;

  explicit TLoopRun(TRunMode Mode = rmRun) {
    Context.Mode = Mode;
    Context.SeedSource = [] { return 9u; };
    Os.Settings.Values = {{"NumBalls", "2"}, {"Radius", "12"}};
    Window.At(0, {TSaverEventKind::Activated});
  }
  // Runs to the end; the times of the presents after the activation's.
  std::vector<int> Run() {
    TSaverLoop Loop(Context, Os, Window);
    Loop.Run();
    Frames = Loop.Frames();
    std::vector<int> Times;
    for (size_t K = 1; K < Window.Presented.size(); ++K) {
      Times.push_back(static_cast<int>((Window.Presented[K] - TTimePoint{}) / milliseconds(1)));
    }
    return Times;
  }
  int32_t Frames = 0;
};

// Frames come an interval apart from the activation; while the display is
// off or the window wholly covered none come and the loop waits without a
// deadline; when it is seen again the window is shown at once and the
// frames go on from then, with no burst to catch up.
TEST(SaverLoop, FramesPauseAndResumeWithoutCatchingUp) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, TSaverEvent>> Events;
    std::vector<int> Presents;
    int PausedFrom, PausedUntil;  // when nothing shows (none: equal)
  };
  const TSaverEvent PowerOff{TSaverEventKind::DisplayPower, false};
  const TSaverEvent PowerOn{TSaverEventKind::DisplayPower, true};
  const TSaverEvent Covered{TSaverEventKind::Obscured, true};
  const TSaverEvent Uncovered{TSaverEventKind::Obscured, false};
  const TCase Cases[] = {
      {"steady", {{140, {TSaverEventKind::Close}}}, {33, 66, 99, 132}, 0, 0},
      {"display off and on",
       {{70, PowerOff}, {500, PowerOn}, {540, {TSaverEventKind::Close}}},
       {33, 66, 500, 500, 533},
       70,
       500},
      {"covered and seen again",
       {{40, Covered}, {300, Uncovered}, {340, {TSaverEventKind::Close}}},
       {33, 300, 300, 333},
       40,
       300},
      {"covered while off: both must end",
       {{40, PowerOff},
        {50, Covered},
        {200, PowerOn},
        {400, Uncovered},
        {440, {TSaverEventKind::Close}}},
       {33, 400, 400, 433},
       40,
       400},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLoopRun R;
    for (const auto& [When, Event] : C.Events) R.Window.At(When, Event);
    EXPECT_EQ(R.Run(), C.Presents);
    // While nothing shows, the loop waits for events alone: no deadline.
    int Idle = 0;
    for (size_t K = 0; K < R.Window.WaitedAt.size(); ++K) {
      const int64_t At = (R.Window.WaitedAt[K] - TTimePoint{}) / milliseconds(1);
      if (At < C.PausedFrom || At >= C.PausedUntil) continue;
      EXPECT_EQ(R.Window.Deadlines[K], TTimePoint::max()) << "a wait at " << At << " ms";
      ++Idle;
    }
    EXPECT_EQ(Idle > 0, C.PausedFrom < C.PausedUntil);
  }
}

// A burst of monitor changes is read once, MonitorsSettle after the last;
// a change that changes nothing rebuilds nothing. A resize rebuilds at
// once, once for a burst.
TEST(SaverLoop, MonitorChangesSettleAndResizesRebuildOnce) {
  struct TCase {
    const char* Name;
    TSaverEventKind Kind;
    bool Changes;
    int Pictures;   // made in all, the first one included
    int RebuiltAt;  // the time of the rebuild's present (0: none)
  };
  const TCase Cases[] = {
      {"monitors moved", TSaverEventKind::MonitorsChanged, true, 2, 200 + 100},
      {"monitors as they were", TSaverEventKind::MonitorsChanged, false, 1, 0},
      {"resized", TSaverEventKind::Resize, true, 2, 200},
      {"resized to the same", TSaverEventKind::Resize, false, 2, 200},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLoopRun R;
    // Resizes come in one batch; monitor changes a while apart.
    const bool Resize = C.Kind == TSaverEventKind::Resize;
    R.Window.At(Resize ? 200 : 150, {C.Kind});
    R.Window.At(Resize ? 200 : 180, {C.Kind});
    R.Window.At(200, {C.Kind});
    R.Window.At(400, {TSaverEventKind::Close});
    // The layout changes with the first event of the burst.
    TFakeWindow& W = R.Window;
    TSaverLoop Loop(R.Context, R.Os, W);
    Loop.Start();
    TTimePoint Deadline = W.Now();
    std::vector<TSaverEvent> Events;
    int RebuildPresent = 0;
    while (!Loop.Ended()) {
      Events.clear();
      W.WaitEvents(Deadline, Events);
      for (const TSaverEvent& E : Events) {
        if (E.Kind == C.Kind && C.Changes) W.Screens = {{{0, 0, 80, 40}, true}};
        Loop.Handle(E);
      }
      const int Before = W.Pictures;
      Deadline = Loop.Step();
      if (W.Pictures > Before) {
        RebuildPresent = static_cast<int>((W.Presented.back() - TTimePoint{}) / milliseconds(1));
      }
    }
    EXPECT_EQ(W.Pictures, C.Pictures);
    EXPECT_EQ(RebuildPresent, C.RebuiltAt);
    if (C.Changes) {
      EXPECT_EQ(W.Created, (TPoint{80, 40}));
    }
  }
}

// Only a key that produces a character ends the saver; any button does; a
// window whose pointer is unknown takes the first move as the reference;
// the port's Close ends the run of any mode.
TEST(SaverLoop, InputAndTheEnd) {
  struct TCase {
    const char* Name;
    bool PointerKnown;
    std::vector<TSaverEvent> Input;
    bool Dismissed;
  };
  const TCase Cases[] = {
      {"shift", true, {{TSaverEventKind::Key, false}}, false},
      {"a letter", true, {{TSaverEventKind::Key, true}}, true},
      {"a button", true, {{TSaverEventKind::Button}}, true},
      {"a move from the known point", true, {{TSaverEventKind::Motion, false, {20, 30}}}, true},
      {"the first move of an unknown pointer",
       false,
       {{TSaverEventKind::Motion, false, {20, 30}}},
       false},
      {"a move from the first one",
       false,
       {{TSaverEventKind::Motion, false, {20, 30}}, {TSaverEventKind::Motion, false, {23, 33}}},
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLoopRun R;
    if (!C.PointerKnown) R.Window.Cursor.reset();
    for (const TSaverEvent& E : C.Input) R.Window.At(50, E);
    R.Window.At(1000, {TSaverEventKind::Close});
    R.Run();
    const int64_t Ended = (R.Window.Clock - TTimePoint{}) / milliseconds(1);
    EXPECT_EQ(Ended, C.Dismissed ? 50 : 1000);
  }
}

// The -fps caption rides on every present when asked for, and only then;
// the preview and the hack leave the pointer alone.
TEST(SaverLoop, CaptionAndCursorByMode) {
  struct TCase {
    TRunMode Mode;
    bool Fps;
    int CursorCalls;
  };
  const TCase Cases[] = {
      {rmRun, false, 1}, {rmRun, true, 1}, {rmHack, true, 0}, {rmPreview, false, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << int{C.Mode} << " fps " << C.Fps);
    TLoopRun R(C.Mode);
    R.Context.ShowFps = C.Fps;
    R.Window.At(100, {TSaverEventKind::Close});
    R.Run();
    EXPECT_EQ(R.Frames, 3);  // at 33, 66 and 99 ms
    ASSERT_FALSE(R.Window.Captions.empty());
    for (const std::string& Caption : R.Window.Captions) EXPECT_EQ(Caption.empty(), !C.Fps);
    EXPECT_EQ(R.Os.CursorCalls, C.CursorCalls);
  }
}

// A run that shrinks its balls (the hack's) builds them at the radius for
// its window's height, in the physics as in the picture, and again at a new
// size; other runs, and pictures of 480 rows and more, keep the radius.
TEST(SaverLoop, ShrunkBallsFollowTheWindowsHeight) {
  struct TCase {
    bool Shrinks;
    int32_t Width, Height, Radius;
  };
  const TCase Cases[] = {
      {true, 535, 300, 63},    {true, 400, 200, 42},   {true, 640, 480, 100},
      {true, 1920, 1080, 100}, {false, 535, 300, 100},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Width << "x" << C.Height << " shrinks " << C.Shrinks);
    TLoopRun R(rmHack);
    R.Os.Settings.Values = {{"Radius", "100"}};
    R.Context.Settings = TSettings{.NumBalls = 2, .Radius = 100};
    R.Context.ShrinkBallsToHeight = C.Shrinks;
    R.Window.Screens = {{{0, 0, C.Width, C.Height}, true}};
    TSaverLoop Loop(R.Context, R.Os, R.Window);
    Loop.Start();
    // Built on the first step after the activation.
    std::vector<TSaverEvent> Events;
    R.Window.WaitEvents(R.Window.Now(), Events);
    for (const TSaverEvent& E : Events) Loop.Handle(E);
    Loop.Step();
    const TSceneSet* Set = Loop.Window().Scenes();
    ASSERT_NE(Set, nullptr);
    ASSERT_NE(Set->Scene(0), nullptr);
    const TSaverGlobals& G = Set->Scene(0)->State();
    EXPECT_EQ(G.Radius, C.Radius);
    EXPECT_EQ(G.World->Models[0].BoundingSphere.Radius, C.Radius);
    EXPECT_EQ(G.Physics->Bodies[1].Radius, C.Radius / G.ScaleY);
  }
}

// The saver goes on animating while the password dialog is up, a frame
// whenever one is due, and a wrong password leaves it running.
TEST(SaverLoop, FramesGoOnDuringThePasswordCheck) {
  TLoopRun R;
  R.Os.UsePassword = 1;
  int Ticks = 0;
  R.Os.Libraries.DialogUp = [&](const std::function<void()>& WhileWaiting) {
    // The dialog stays up for 200 ms, its loop ticking every 10 ms.
    for (int K = 0; K < 20; ++K) {
      R.Window.Clock += milliseconds(10);
      WhileWaiting();
      ++Ticks;
    }
  };
  R.Window.At(50, {TSaverEventKind::Key, true});
  R.Window.At(300, {TSaverEventKind::Close});
  const std::vector<int> Presents = R.Run();
  ASSERT_EQ(Ticks, 20);
  EXPECT_EQ(R.Os.Libraries.Verified.size(), 1u);
  // A frame at 33; inside the dialog (50 to 250 ms) at the first tick
  // that finds one due, each due an interval after the last; then on
  // after it.
  const std::vector<int> Expected{33, 70, 100, 140, 170, 200, 240, 264, 297};
  EXPECT_EQ(Presents, Expected);
}

}  // namespace
}  // namespace Kestrino
