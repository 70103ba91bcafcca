// The saver in a browser window: the shell's run loop (TSaverLoop) for the
// full-screen saver over the page's canvas, stepped from the page's
// animation frames, with the desktop's rules for keys and the pointer.
//
// The page calls, in this order: KestrinoArg for each test parameter of its
// address (KestrinoParameterNames names them; as "--name" and the value),
// KestrinoStart, then KestrinoTick on every animation frame, KestrinoResize
// when the window changes size and KestrinoKey, KestrinoButton and
// KestrinoPointer for input; KestrinoStop when the saver has ended (any of
// those returning 1) or the page leaves it.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebServices.h"
#include "shell/CommandOptions.h"
#include "shell/Monitors.h"
#include "shell/Platform.h"
#include "shell/RunContext.h"
#include "shell/SaverLoop.h"
#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

// The test parameters of the page's address, as options of one table with
// the programs' names, ranges and messages.
const TCommandLine& WebCommandLine() {
  static const TCommandLine Line{
      .Program = "kestrino",
      .AddressParameters = true,
      .Options = JoinOptions({{{opSize}, {opSeed}}, SettingOptions(), {{opFrames}}}),
  };
  return Line;
}

// The canvas, as the one monitor of the saver's window. The page hands its
// events to the loop itself (TSaverLoop::Handle), so the port never waits.
class TWebPort : public TSaverPort {
 public:
  int32_t Width = 0, Height = 0;
  // Where the pointer was last seen; nothing until the page has seen it,
  // which makes the first move the reference of the mouse test.
  std::optional<TPoint> LastPointer;
  double BlitMs = 0;  // the time its pictures took to reach the canvas, in all

  TWindowHandle Handle() override { return 1; }
  TMonitorList Monitors() override { return {{{0, 0, Width, Height}, true}}; }
  std::optional<TPoint> Pointer() override { return LastPointer; }
  TBitmapView MakePicture(int32_t W, int32_t H) override {
    Picture.SetSize(W, H);
    return Picture;
  }
  void CoverScreen(const TRect&) override {}
  void Present(const std::vector<TRect>& Parts, const std::string&) override {
    const TTimePoint Start = TSteadyClock::now();
    Canvas.Put(Picture, Parts);
    BlitMs += std::chrono::duration<double, std::milli>(TSteadyClock::now() - Start).count();
  }
  // The canvas keeps what it showed; the reason goes to the page's console.
  void CoverPlainly(const TRect&, const std::string& Why, bool Tell) override {
    if (Tell) std::fprintf(stderr, "kestrino: %s\n", Why.c_str());
  }
  void WaitEvents(TTimePoint, std::vector<TSaverEvent>&) override {}

 private:
  TBitmap Picture;
  TCanvasPicture Canvas{wcSaver};
};

struct TWebSaver {
  TWebServices Os;
  TWebPort Port;
  TRunContext Context;
  TSaverLoop Loop{Context, Os, Port};
  int32_t FrameLimit = -1;  // no limit

  bool LimitReached() const { return FrameLimit >= 0 && Loop.Frames() >= FrameLimit; }
};

std::vector<std::string> Args;
std::string StartError;
std::unique_ptr<TWebSaver> Saver;

}  // namespace
}  // namespace Kestrino

using namespace Kestrino;

extern "C" {

EMSCRIPTEN_KEEPALIVE void KestrinoArg(const char* Text) { Args.emplace_back(Text); }

// The names of the parameters the page's address may give, without dashes,
// as a JSON array: ["size","seed","balls",...].
EMSCRIPTEN_KEEPALIVE const char* KestrinoParameterNames() {
  static const std::string Names = [] {
    std::string Json = "[";
    for (const TProgramOption& O : WebCommandLine().Options) {
      if (Json.size() > 1) Json += ",";
      Json.append("\"").append(OptionInfo(O.Id).Name).append("\"");
    }
    return Json + "]";
  }();
  return Names.c_str();
}

// Starts the saver on a canvas of Width x Height device pixels (unless the
// size parameter gives another size). Returns null, or what is wrong with
// the parameters, in which case nothing starts.
EMSCRIPTEN_KEEPALIVE const char* KestrinoStart(int32_t Width, int32_t Height) {
  ReportFaultsInPage();
  const TParsedOptions Parsed = ParseCommandLine(WebCommandLine(), Args);
  Args.clear();
  Saver.reset();
  if (!Parsed.Error.empty()) {
    StartError = Parsed.Error;
    return StartError.c_str();
  }
  const TOptionValues& V = Parsed.Values;
  Saver = std::make_unique<TWebSaver>();
  TWebSaver& S = *Saver;
  S.Port.Width = V.Size ? V.Size->Width : std::max(Width, MinSceneSide);
  S.Port.Height = V.Size ? V.Size->Height : std::max(Height, MinSceneSide);
  if (V.Frames) S.FrameLimit = *V.Frames;
  // The address's parameters over the stored settings, as the programs'
  // options override the settings file.
  TSettings Settings;
  LoadSettings(Settings, S.Os.SettingsFile());
  ApplyOverrides(V, Settings);
  S.Context.Mode = rmRun;
  S.Context.Settings = Settings;
  if (V.Seed) {
    const uint32_t Seed = *V.Seed;
    S.Context.SeedSource = [Seed] { return Seed; };
  }
  S.Loop.Start();
  S.Loop.Handle({TSaverEventKind::Activated});
  return nullptr;
}

// An animation frame: a frame of the scene when one is due. Returns the
// frames drawn so far, or -1 once the frame parameter's number is reached.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoTick() {
  if (!Saver) return -1;
  TWebSaver& S = *Saver;
  if (S.LimitReached()) return -1;
  S.Loop.Step();
  return S.LimitReached() ? -1 : S.Loop.Frames();
}

// What a frame took, on average so far, in milliseconds: the scene's step
// and the conversion of its rectangles for the canvas.
EMSCRIPTEN_KEEPALIVE double KestrinoFrameMs() {
  return Saver && Saver->Loop.Frames() > 0 ? Saver->Loop.FramesMilliseconds() / Saver->Loop.Frames()
                                           : 0;
}

// For benchmarks: Count frames one after the other, without the clock, as
// kestrino-render runs them; what one took, on average, in milliseconds.
EMSCRIPTEN_KEEPALIVE double KestrinoFramesBackToBack(int32_t Count) {
  if (!Saver || Count <= 0) return 0;
  const TTimePoint Start = TSteadyClock::now();
  for (int32_t I = 0; I < Count; ++I) Saver->Loop.Window().Timer1Timer();
  return std::chrono::duration<double, std::milli>(TSteadyClock::now() - Start).count() / Count;
}

// Of that, what handing the rectangles to the canvas took.
EMSCRIPTEN_KEEPALIVE double KestrinoBlitMs() {
  return Saver && Saver->Loop.Frames() > 0 ? Saver->Port.BlitMs / Saver->Loop.Frames() : 0;
}

// The window changed size (the size parameter holds the scene's size
// otherwise): the scene is built afresh for it at once. Once the frame
// parameter's number is reached no frame may follow, and the page has
// stopped: nothing is built then.
EMSCRIPTEN_KEEPALIVE void KestrinoResize(int32_t Width, int32_t Height) {
  if (!Saver) return;
  TWebSaver& S = *Saver;
  Width = std::max(Width, MinSceneSide);
  Height = std::max(Height, MinSceneSide);
  if (Width == S.Port.Width && Height == S.Port.Height) return;
  S.Port.Width = Width;
  S.Port.Height = Height;
  S.Loop.Handle({TSaverEventKind::Resize});
  if (!S.LimitReached()) S.Loop.Step();
}

// Input; each returns 1 when it ended the saver.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoKey() {
  if (!Saver) return 0;
  // The page passes only the keys that produce a character.
  Saver->Loop.Handle({TSaverEventKind::Key, true});
  return Saver->Loop.Ended() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t KestrinoButton() {
  if (!Saver) return 0;
  Saver->Loop.Handle({TSaverEventKind::Button});
  return Saver->Loop.Ended() ? 1 : 0;
}

// The pointer at (X, Y), in device pixels of the canvas.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoPointer(int32_t X, int32_t Y) {
  if (!Saver) return 0;
  Saver->Port.LastPointer = TPoint{X, Y};
  Saver->Loop.Handle({TSaverEventKind::Motion, false, {X, Y}});
  return Saver->Loop.Ended() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void KestrinoStop() { Saver.reset(); }

}  // extern "C"
