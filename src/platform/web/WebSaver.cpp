// The saver in a browser window: the shell's full-screen window (TForm1)
// over the page's canvas, stepped on the shared frame clock from the page's
// animation frames, with the desktop's rules for keys and the pointer.
//
// The page calls, in this order: KestrinoArg for each test parameter of its
// address (as "--name" and the value), KestrinoStart, then KestrinoTick on
// every animation frame, KestrinoResize when the window changes size and
// KestrinoKey, KestrinoButton and KestrinoPointer for input; KestrinoStop
// when the saver has ended (any of those returning 1) or the page leaves it.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebServices.h"
#include "shell/CommandOptions.h"
#include "shell/SaverSettings.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

// The test parameters of the page's address, as options of one table with
// the programs' names, ranges and messages.
const TCommandLine& WebCommandLine() {
  static const TCommandLine Line{
      .Program = "kestrino",
      .Options = JoinOptions({{{opSize}, {opSeed}}, SettingOptions(), {{opFrames}}}),
  };
  return Line;
}

// The canvas, as the one monitor of the saver's window.
class TWebWindow : public TSaverWindow {
 public:
  int32_t Width = 0, Height = 0;
  // Where the pointer was last seen; (-1, -1) until the page has seen it,
  // which makes the first move the reference of the mouse test.
  TPoint Pointer{-1, -1};
  bool Closed = false;
  double BlitMs = 0;  // the time its pictures took to reach the canvas, in all

  TWindowHandle Handle() override { return 1; }
  TMonitorList Monitors() override { return {{{0, 0, Width, Height}, true}}; }
  TPoint CursorPos() override { return Pointer; }
  void CreateDisplayBitmap(TBitmap& Display, int32_t W, int32_t H) override {
    Display.SetSize(W, H);
  }
  void CoverScreen(const TRect&) override {}
  void Blit(const TBitmap& Display, const std::vector<TRect>& Parts) override {
    const TTimePoint Start = TSteadyClock::now();
    Canvas.Put(Display, Parts);
    BlitMs += std::chrono::duration<double, std::milli>(TSteadyClock::now() - Start).count();
  }
  void Close() override { Closed = true; }

 private:
  TCanvasPicture Canvas{wcSaver};
};

struct TWebSaver {
  TSaverGlobals G;
  TWebServices Os;
  TWebWindow Window;
  TForm1 Form{G, Os, Window};
  std::optional<TFrameClock> Clock;
  int32_t FrameLimit = -1;  // no limit
  int32_t Frames = 0;
  double FrameMs = 0;  // the frames' own time, in all
};

std::vector<std::string> Args;
std::string StartError;
std::unique_ptr<TWebSaver> Saver;

}  // namespace
}  // namespace Kestrino

using namespace Kestrino;

extern "C" {

EMSCRIPTEN_KEEPALIVE void KestrinoArg(const char* Text) { Args.emplace_back(Text); }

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
  S.Window.Width = V.Size ? V.Size->Width : std::max(Width, MinSceneSide);
  S.Window.Height = V.Size ? V.Size->Height : std::max(Height, MinSceneSide);
  if (V.Frames) S.FrameLimit = *V.Frames;
  S.G.RunMode = rmRun;
  if (V.Seed) {
    const uint32_t Seed = *V.Seed;
    S.G.SeedSource = [Seed] { return Seed; };
  }
  S.Form.FormCreate();
  // The address's parameters over the stored settings, as the programs'
  // options override the settings file.
  ApplyOverrides(V, S.G);
  S.Form.FormActivate();
  S.Form.FormPaint();
  S.Clock.emplace(TSteadyClock::now() + FrameInterval);
  return nullptr;
}

// An animation frame: a frame of the scene when one is due. Returns the
// frames drawn so far, or -1 once the frame parameter's number is reached.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoTick() {
  if (!Saver) return -1;
  TWebSaver& S = *Saver;
  if (S.FrameLimit >= 0 && S.Frames >= S.FrameLimit) return -1;
  const TTimePoint Now = TSteadyClock::now();
  if (!S.Clock->Due(Now)) return S.Frames;
  S.Form.Timer1Timer();
  const TTimePoint Done = TSteadyClock::now();
  S.FrameMs += std::chrono::duration<double, std::milli>(Done - Now).count();
  ++S.Frames;
  S.Clock->FrameDone(Done);
  return S.FrameLimit >= 0 && S.Frames >= S.FrameLimit ? -1 : S.Frames;
}

// What a frame took, on average so far, in milliseconds: the scene's step
// and the conversion of its rectangles for the canvas.
EMSCRIPTEN_KEEPALIVE double KestrinoFrameMs() {
  return Saver && Saver->Frames > 0 ? Saver->FrameMs / Saver->Frames : 0;
}

// For benchmarks: Count frames one after the other, without the clock, as
// kestrino-render runs them; what one took, on average, in milliseconds.
EMSCRIPTEN_KEEPALIVE double KestrinoFramesBackToBack(int32_t Count) {
  if (!Saver || Count <= 0) return 0;
  const TTimePoint Start = TSteadyClock::now();
  for (int32_t I = 0; I < Count; ++I) Saver->Form.Timer1Timer();
  return std::chrono::duration<double, std::milli>(TSteadyClock::now() - Start).count() / Count;
}

// Of that, what handing the rectangles to the canvas took.
EMSCRIPTEN_KEEPALIVE double KestrinoBlitMs() {
  return Saver && Saver->Frames > 0 ? Saver->Window.BlitMs / Saver->Frames : 0;
}

// The window changed size (the size parameter holds the scene's size
// otherwise): the scene is built afresh for it.
EMSCRIPTEN_KEEPALIVE void KestrinoResize(int32_t Width, int32_t Height) {
  if (!Saver) return;
  TWebSaver& S = *Saver;
  Width = std::max(Width, MinSceneSide);
  Height = std::max(Height, MinSceneSide);
  if (Width == S.Window.Width && Height == S.Window.Height) return;
  S.Window.Width = Width;
  S.Window.Height = Height;
  S.Form.MonitorsChanged();
}

// Input; each returns 1 when it ended the saver.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoKey() {
  if (!Saver) return 0;
  Saver->Form.FormKeyPress();
  return Saver->Window.Closed ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t KestrinoButton() {
  if (!Saver) return 0;
  Saver->Form.FormMouseDown();
  return Saver->Window.Closed ? 1 : 0;
}

// The pointer at (X, Y), in device pixels of the canvas.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoPointer(int32_t X, int32_t Y) {
  if (!Saver) return 0;
  Saver->Window.Pointer = {X, Y};
  Saver->Form.FormMouseMove(X, Y);
  return Saver->Window.Closed ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void KestrinoStop() { Saver.reset(); }

}  // extern "C"
