#include "platform/x11/X11Hack.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KestrinoVersion.h"
#include "platform/posix/PosixServices.h"
#include "platform/x11/X11DisplayPower.h"
#include "platform/x11/X11HostPort.h"
#include "platform/x11/X11Picture.h"
#include "shell/RunContext.h"
#include "shell/SaverLoop.h"
#include "shell/SaverMain.h"
#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

volatile std::sig_atomic_t Stopping = 0;

void Stop(int) { Stopping = 1; }

// The hack's window as the run loop's port: the scene at the window's
// present size (the room is drawn for a display of exactly that size; a
// window too small for any scene gets nothing, and no fault either, until
// it grows). The run ends when a signal stops the hack or the window goes.
// While the monitors are dark there are no frames: the waits look at the
// monitors' power each PowerCheckInterval.
class THackPort : public TX11HostPort {
 public:
  THackPort(Display* ADisplay, Window ATarget, const XWindowAttributes& A)
      : TX11HostPort(ADisplay, ATarget, A), Width(A.width), Height(A.height), Power(ADisplay) {
    // Structure and exposure only: ButtonPress may belong to another client
    // (xscreensaver itself), and asking for it would fail or steal it.
    {
      TX11ErrorTrap Trap(D);
      XSelectInput(D, Target, StructureNotifyMask | ExposureMask);
    }
    QuietWhenGone(Target);
  }

  TMonitorList Monitors() override {
    return {{TRect{0, 0, std::max(Width, 1), std::max(Height, 1)}, true}};
  }

  void Present(const std::vector<TRect>& Parts, const std::string& Caption) override {
    if (!Picture) return;
    Picture->Put(Parts);
    if (!Caption.empty()) Picture->DrawCaption(Caption);
  }

  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override {
    if (!Activated) {
      Activated = true;
      Events.push_back({TSaverEventKind::Activated});
    }
    for (;;) {
      while (XPending(D) > 0) {
        XEvent E;
        XNextEvent(D, &E);
        Translate(E, Events);
      }
      if (Stopping || WindowGone()) Events.push_back({TSaverEventKind::Close});
      const TTimePoint Now = TSteadyClock::now();
      if (Power.Check(Now)) Events.push_back({TSaverEventKind::DisplayPower, Power.On()});
      if (!Events.empty() || Now >= Deadline) return;
      // Until the event that tells the last frame was read is in (a moment
      // after the frame), only the clock wakes the hack: waking for that
      // event would cost a wake-up a frame. The window's events wait for
      // the deadline, the next frame's; without one they are watched for.
      const bool Watch = !(Picture && Picture->Reading()) || Deadline == TTimePoint::max();
      WaitForEvents(D, std::min(Deadline, Power.NextCheck()) - Now, Watch);
    }
  }

 private:
  void Translate(const XEvent& E, std::vector<TSaverEvent>& Events) {
    if (E.xany.window != Target) return;
    switch (E.type) {
      case ConfigureNotify:
        // Moves and restacks change nothing the hack draws.
        if (E.xconfigure.width == Width && E.xconfigure.height == Height) break;
        Width = E.xconfigure.width;
        Height = E.xconfigure.height;
        Events.push_back({TSaverEventKind::Resize});
        break;
      case Expose:
        if (E.xexpose.count == 0) Events.push_back({TSaverEventKind::Paint});
        break;
      case DestroyNotify:
        Events.push_back({TSaverEventKind::Close});
        break;
      default:
        break;
    }
  }

  int32_t Width, Height;  // the window's, as last told
  TX11DisplayPower Power;
  bool Activated = false;  // told at the first wait
};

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
          "  kestrino /s [-fps]    the full-screen saver: a Wayland client when\n"
          "                        WAYLAND_DISPLAY names a compositor, else on X11\n"
          "  kestrino /s --x11     the full-screen saver on X11 (XWayland) always\n"
          "  kestrino /p WINDOW    the miniature in the host's window\n"
          "  kestrino /a WINDOW    the password change\n"
          "  kestrino [/c]         the settings dialog\n"
          "  kestrino --add-to-xscreensaver\n"
          "                        adds \"kestrino -root\" to the programs: list of\n"
          "                        ~/.xscreensaver (the old file kept beside it as\n"
          "                        ~/.xscreensaver.kestrino-backup); twice changes nothing",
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
  Display* D = OpenDisplaySaying();
  if (D == nullptr) return 1;
  InstallX11ErrorHandler();
  XWindowAttributes A;
  int Exit = 0;
  const Window Target = FindTarget(D, O, A, Exit);
  if (Target != None) {
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    std::signal(SIGHUP, Stop);
    // The saver's defaults, which are kestrino.xml's: never the settings
    // file's, or an option left off for being the default would not be.
    TSettings Settings;
    ApplyOverrides(O, Settings);
    // One seed for the run: a new size builds the scene again with it.
    const uint32_t Seed = ClockSeed();
    const TRunContext Context{.Mode = rmHack,
                              .Settings = Settings,
                              .SeedSource = [Seed] { return Seed; },
                              .ShowFps = O.Fps,
                              .ShrinkBallsToHeight = true};
    TPosixServices Os;
    THackPort Port(D, Target, A);
    TSaverLoop(Context, Os, Port).Run();
  }
  XCloseDisplay(D);
  return Exit;
}

}  // namespace Kestrino
