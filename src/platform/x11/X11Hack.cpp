#include "platform/x11/X11Hack.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/posix/UserPaths.h"
#include "platform/x11/X11Picture.h"
#include "shell/CommandOptions.h"
#include "shell/IniFile.h"
#include "shell/SaverMain.h"
#include "shell/SaverSettings.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

using TClock = std::chrono::steady_clock;

volatile std::sig_atomic_t Stopping = 0;

void Stop(int) { Stopping = 1; }

// The option's name without its one or two leading dashes; empty for
// anything that is not an option.
std::string OptionName(const std::string& Arg) {
  if (Arg.size() < 2 || Arg[0] != '-') return {};
  return Arg.substr(Arg[1] == '-' ? 2 : 1);
}

bool Fail(const std::string& Message) {
  std::fprintf(stderr, "kestrino: %s\n", Message.c_str());
  return false;
}

// A number option within the range the settings dialog allows.
bool ParseInt(const std::string& Name, const std::string& Text, TIntRange Range,
              std::optional<int32_t>& Out) {
  const TOptionNumber Read = ReadOptionNumber("-" + Name, Text, Range);
  if (!Read.Error.empty()) return Fail(Read.Error);
  Out = Read.Value;
  return true;
}

}  // namespace

bool IsHackCommandLine(const std::vector<std::string>& Args) {
  for (const std::string& Arg : Args) {
    const std::string Name = OptionName(Arg);
    if (Name == "root" || Name == "window-id" || Name == "balls" || Name == "radius" ||
        Name == "mode" || Name == "restitution") {
      return true;
    }
  }
  return false;
}

bool TakeFpsOption(std::vector<std::string>& Args) {
  const size_t Before = Args.size();
  std::erase_if(Args, [](const std::string& Arg) { return OptionName(Arg) == "fps"; });
  return Args.size() != Before;
}

std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& Args) {
  THackOptions O;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string Name = OptionName(Args[I]);
    if (Name == "root") {
      O.Root = true;
      continue;
    }
    if (Name == "fps") {
      O.ShowFps = true;
      continue;
    }
    if (Name != "window-id" && Name != "balls" && Name != "radius" && Name != "mode" &&
        Name != "restitution") {
      Fail("unknown option '" + Args[I] + "'");
      return std::nullopt;
    }
    if (I + 1 >= Args.size()) {
      Fail("-" + Name + " needs a value");
      return std::nullopt;
    }
    const std::string& Value = Args[++I];
    bool Ok = true;
    if (Name == "window-id") {
      O.WindowId = Value;
    } else if (Name == "balls") {
      Ok = ParseInt(Name, Value, NumBallsRange, O.Balls);
    } else if (Name == "radius") {
      Ok = ParseInt(Name, Value, RadiusRange, O.Radius);
    } else if (Name == "restitution") {
      Ok = ParseInt(Name, Value, RestitutionRange, O.Restitution);
    } else {
      static const char* const Modes[] = {"flat", "gouraud", "phong", "wireframe"};
      for (uint8_t M = 0; M < 4; ++M) {
        if (Value == Modes[M]) O.Mode = M;
      }
      if (!O.Mode) Ok = Fail("-mode needs flat, gouraud, phong or wireframe, not '" + Value + "'");
    }
    if (!Ok) return std::nullopt;
  }
  if (!O.Root && !O.WindowId) {
    Fail("say where to draw: -root or -window-id ID");
    return std::nullopt;
  }
  return O;
}

int RunHack(const THackOptions& O) {
  Display* D = XOpenDisplay(nullptr);
  if (D == nullptr) {
    const char* Name = std::getenv("DISPLAY");
    std::fprintf(stderr, "kestrino: cannot open the display '%s'\n", Name ? Name : "");
    return 1;
  }
  InstallX11ErrorHandler();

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
  XWindowAttributes A;
  if (!QueryWindow(D, Target, A)) {
    std::fprintf(stderr, "kestrino: '%s' names no window\n", IdText.c_str());
    XCloseDisplay(D);
    return 2;
  }
  if (const std::optional<std::string> Why = CannotDrawOn(A.visual, A.depth)) {
    std::fprintf(stderr, "kestrino: %s\n", Why->c_str());
    XCloseDisplay(D);
    return 1;
  }
  // Structure and exposure only: ButtonPress may belong to another client
  // (xscreensaver itself), and asking for it would fail or steal it.
  {
    TX11ErrorTrap Trap(D);
    XSelectInput(D, Target, StructureNotifyMask | ExposureMask);
  }

  auto G = std::make_unique<TSaverGlobals>();
  LoadSettings(*G, TIniFile(UserSettingsPath()));
  if (O.Balls) G->NumBalls = *O.Balls;
  if (O.Radius) G->Radius = *O.Radius;
  if (O.Mode) G->RenderMode = *O.Mode;
  if (O.Restitution) G->Restitution = static_cast<uint8_t>(*O.Restitution);

  std::unique_ptr<TX11Picture> Picture;
  int ShownWidth = 0, ShownHeight = 0;
  // A new scene for the window's present size: the room is drawn for a
  // display of exactly that size. A window too small for any scene gets
  // nothing, and no fault either, until it grows.
  const auto Build = [&](int Width, int Height) {
    G->DisplayBitmap = TBitmap();
    Picture.reset();
    ShownWidth = Width;
    ShownHeight = Height;
    if (Width < MinSceneSide || Height < MinSceneSide) return;
    Picture = std::make_unique<TX11Picture>(D, Target, A.visual, A.depth, Width, Height);
    Picture->MakeDisplayBitmap(G->DisplayBitmap);
    Initialize(*G);
    Picture->Put(G->DisplayBitmap, {0, 0, Picture->Width(), Picture->Height()});
  };
  Build(A.width, A.height);

  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  std::signal(SIGHUP, Stop);
  TFrameMeter Meter;
  TClock::time_point NextTick = TClock::now();
  bool Gone = false;
  while (!Stopping && !Gone) {
    int NewWidth = 0, NewHeight = 0;
    bool Exposed = false;
    while (XPending(D) > 0) {
      XEvent E;
      XNextEvent(D, &E);
      if (E.xany.window != Target) continue;
      if (E.type == ConfigureNotify) {
        NewWidth = E.xconfigure.width;
        NewHeight = E.xconfigure.height;
      } else if (E.type == DestroyNotify) {
        Gone = true;
      } else if (E.type == Expose) {
        Exposed = true;
      }
    }
    if (Gone) break;
    // Only the last of a burst of size changes counts.
    if (NewWidth > 0 && NewHeight > 0 && (NewWidth != ShownWidth || NewHeight != ShownHeight)) {
      Build(NewWidth, NewHeight);
    } else if (Exposed && Picture) {
      Picture->Put(G->DisplayBitmap, {0, 0, Picture->Width(), Picture->Height()});
    }
    const TClock::time_point Now = TClock::now();
    if (Now < NextTick) {
      pollfd Fd{ConnectionNumber(D), POLLIN, 0};
      poll(&Fd, 1,
           static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(NextTick - Now).count()));
      continue;
    }
    if (!Picture) {
      NextTick = Now + std::chrono::milliseconds(33);
      continue;
    }
    ProcessNextFrame(*G);
    Picture->Put(G->DisplayBitmap, {0, 0, Picture->Width(), Picture->Height()});
    const TClock::time_point Done = TClock::now();
    if (O.ShowFps) {
      Meter.FrameDone(std::chrono::duration<double, std::milli>(Done - Now).count());
      Picture->DrawCaption(Meter.Caption());
    }
    NextTick = std::max(NextTick + std::chrono::milliseconds(33), Done);
  }
  G->DisplayBitmap = TBitmap();
  Picture.reset();
  XCloseDisplay(D);
  return 0;
}

}  // namespace Kestrino
