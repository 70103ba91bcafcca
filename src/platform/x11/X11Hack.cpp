#include "platform/x11/X11Hack.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KestrinoVersion.h"
#include "platform/x11/X11DisplayPower.h"
#include "platform/x11/X11Picture.h"
#include "shell/FrameClock.h"
#include "shell/FrameMeter.h"
#include "shell/SaverMain.h"
#include "shell/SaverSettings.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

volatile std::sig_atomic_t Stopping = 0;

void Stop(int) { Stopping = 1; }

// The scene in the hack's window, built for the window's present size: the
// room is drawn for a display of exactly that size. A window too small for
// any scene gets nothing, and no fault either, until it grows.
class THackView {
 public:
  THackView(Display* ADisplay, Window ATarget, const XWindowAttributes& A,
            const TSettings& ASettings, bool AShowFps)
      : D(ADisplay),
        Target(ATarget),
        TargetVisual(A.visual),
        Depth(A.depth),
        Settings(ASettings),
        ShowFps(AShowFps) {
    Resize(A.width, A.height);
  }

  ~THackView() {
    Scene.reset();  // a view of the picture's memory
    Picture.reset();
  }

  // The window's size changed; only the last of a burst counts.
  void Resize(int Width, int Height) {
    if (Width <= 0 || Height <= 0 || (Width == ShownWidth && Height == ShownHeight)) return;
    ShownWidth = Width;
    ShownHeight = Height;
    Picture.reset();
    if (Width < MinSceneSide || Height < MinSceneSide) {
      Scene.reset();
      return;
    }
    Picture = std::make_unique<TX11Picture>(D, Target, TargetVisual, Depth, Width, Height);
    TBitmap View;
    Picture->MakeDisplayBitmap(View);
    if (Scene) {
      Scene->Reshape(View);
    } else {
      Scene.emplace(View, Settings, ClockSeed());
    }
    Show();
  }

  // Whether the server may still be reading the picture last sent.
  bool Sending() const { return Picture && Picture->Reading(); }

  void Show() {
    if (Picture) Picture->Put(Scene->Picture(), {0, 0, Picture->Width(), Picture->Height()});
  }

  // One tick of the clock, which began at Now: a frame when there is a
  // scene.
  void Tick(TTimePoint Now) {
    if (!Scene) return;
    // The scene draws into the picture last sent.
    if (Picture) Picture->AwaitRead();
    // Only where a ball was or is now does the picture change.
    Changed.clear();
    Scene->AddDrawnRects(Changed);
    Scene->ProcessNextFrame();
    Scene->AddDrawnRects(Changed);
    if (Picture) Picture->Put(Scene->Picture(), Changed);
    if (ShowFps) {
      const auto Took = std::chrono::duration<double, std::milli>(TSteadyClock::now() - Now);
      Meter.FrameDone(Took.count());
      Picture->DrawCaption(Meter.Caption());
    }
  }

 private:
  Display* const D;
  const Window Target;
  Visual* const TargetVisual;
  const int Depth;
  const TSettings Settings;
  const bool ShowFps;
  std::unique_ptr<TX11Picture> Picture;
  std::optional<TScene> Scene;
  int ShownWidth = 0, ShownHeight = 0;
  std::vector<TRect> Changed;
  TFrameMeter Meter;
};

// What the window's events asked for since the last look.
struct THackEvents {
  int Width = 0, Height = 0;  // the last size it was given, if any
  bool Exposed = false;
  bool Gone = false;
};

THackEvents TakeEvents(Display* D, Window Target) {
  THackEvents Events;
  while (XPending(D) > 0) {
    XEvent E;
    XNextEvent(D, &E);
    if (E.xany.window != Target) continue;
    if (E.type == ConfigureNotify) {
      Events.Width = E.xconfigure.width;
      Events.Height = E.xconfigure.height;
    } else if (E.type == DestroyNotify) {
      Events.Gone = true;
    } else if (E.type == Expose) {
      Events.Exposed = true;
    }
  }
  return Events;
}

// Runs the view's frames until a signal stops the hack or the window goes.
// While the monitors are dark there are no frames: the hack waits for the
// window's events and the next look at the monitors' power.
void RunFrames(Display* D, Window Target, THackView& View) {
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  std::signal(SIGHUP, Stop);
  TFrameClock Clock(TSteadyClock::now());
  TX11DisplayPower Power(D);
  while (!Stopping) {
    const THackEvents Events = TakeEvents(D, Target);
    if (Events.Gone || WindowGone()) return;
    View.Resize(Events.Width, Events.Height);
    if (Events.Exposed) View.Show();
    const TTimePoint Now = TSteadyClock::now();
    if (Power.Check(Now) && Power.On()) {
      // Lit again: the scene goes on from where it stopped, its frames
      // counted from now rather than a burst to catch up.
      Clock = TFrameClock(Now);
      View.Show();
    }
    if (!Power.On() || !Clock.Due(Now)) {
      const TTimePoint Wake =
          Power.On() ? std::min(Clock.Deadline(), Power.NextCheck()) : Power.NextCheck();
      // Until the event that tells the last frame was read is in (a moment
      // after the frame), only the clock wakes the hack: waking for that
      // event would cost a wake-up a frame. The window's events wait for
      // the next tick.
      WaitForEvents(D, Wake - Now, !(Power.On() && View.Sending()));
      continue;
    }
    View.Tick(Now);
    Clock.FrameDone(TSteadyClock::now());
  }
}

// The window to draw on, with its attributes; None, said on stderr, when
// it names no window (*Exit 2) or one the hack cannot draw on (*Exit 1).
Window FindTarget(Display* D, const THackOptions& O, XWindowAttributes& A, int& Exit) {
  std::string IdText;
  if (O.WindowId) {
    IdText = *O.WindowId;
  } else if (const char* Env = std::getenv("XSCREENSAVER_WINDOW"); Env != nullptr && *Env) {
    IdText = Env;
  }
  Window Target = RootWindow(D, DefaultScreen(D));
  if (!IdText.empty()) {
    const std::optional<TWindowHandle> Id = ParseWindowHandle(IdText);
    Target = Id ? static_cast<Window>(*Id) : None;
  }
  if (!QueryWindow(D, Target, A)) {
    std::fprintf(stderr, "kestrino: '%s' names no window\n", IdText.c_str());
    Exit = 2;
    return None;
  }
  if (const std::optional<std::string> Why = CannotDrawOn(A.visual, A.depth)) {
    std::fprintf(stderr, "kestrino: %s\n", Why->c_str());
    Exit = 1;
    return None;
  }
  return Target;
}

}  // namespace

const TCommandLine& HackCommandLine() {
  static const TCommandLine Line{
      .Program = "kestrino",
      .OneDash = true,
      .Lead = "-root | -window-id ID",
      .About =
          "The XScreenSaver hack. Options take one dash or two; settings come from them\n"
          "alone (the settings file is not read), over the saver's defaults. Without\n"
          "these options:\n"
          "  kestrino /s [-fps]    the full-screen saver\n"
          "  kestrino /p WINDOW    the miniature in the host's window\n"
          "  kestrino /a WINDOW    the password change\n"
          "  kestrino [/c]         the settings dialog",
      // The settings' defaults as --help shows them: the saver's own.
      .Options = JoinOptions({{{opRoot}, {opWindowId}, {opFps}}, SettingOptions()}),
      .Version = KESTRINO_VERSION,
  };
  return Line;
}

std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& Args) {
  TParsedOptions P = ParseCommandLine(HackCommandLine(), Args);
  if (P.Error.empty() && !P.Values.Root && !P.Values.WindowId) {
    P.Error = "say where to draw: -root or -window-id ID";
  }
  if (!P.Error.empty()) {
    std::fprintf(stderr, "kestrino: %s\n", P.Error.c_str());
    return std::nullopt;
  }
  return P.Values;
}

int RunHack(const THackOptions& O) {
  Display* D = XOpenDisplay(nullptr);
  if (D == nullptr) {
    const char* Name = std::getenv("DISPLAY");
    std::fprintf(stderr, "kestrino: cannot open the display '%s'\n", Name ? Name : "");
    return 1;
  }
  InstallX11ErrorHandler();
  XWindowAttributes A;
  int Exit = 0;
  const Window Target = FindTarget(D, O, A, Exit);
  if (Target != None) {
    // Structure and exposure only: ButtonPress may belong to another client
    // (xscreensaver itself), and asking for it would fail or steal it.
    {
      TX11ErrorTrap Trap(D);
      XSelectInput(D, Target, StructureNotifyMask | ExposureMask);
    }
    QuietWhenGone(Target);
    // The saver's defaults, which are kestrino.xml's: never the settings
    // file's, or an option left off for being the default would not be.
    TSettings Settings;
    ApplyOverrides(O, Settings);
    THackView View(D, Target, A, Settings, O.Fps);
    RunFrames(D, Target, View);
  }
  XCloseDisplay(D);
  return Exit;
}

}  // namespace Kestrino
