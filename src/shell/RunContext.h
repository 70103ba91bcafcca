// What a run of the saver is: its mode, its settings and where its scenes
// take their seeds. The front end (or the program) makes it; the run loop
// (SaverLoop.h) and the window's handlers (Unit1.h) read it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "shell/RenderMode.h"
#include "shell/SaverSettings.h"

namespace Kestrino {

enum TRunMode : uint8_t {
  rmChangePassword = 0,  // the desktop's password-change dialog
  rmPreview = 1,         // the miniature in the host's preview window
  rmConfigure = 2,       // the settings dialog
  rmRun = 3,             // the full-screen saver
  // The scene in a window another program gives (an XScreenSaver-style
  // host, kestrino-render's pictures): no input, no dismissal, sized to
  // the window.
  rmHack = 4,
};

// A seed from the clock, for runs that need not be repeated: the
// milliseconds since the epoch, wrapped to 32 bits.
inline uint32_t ClockSeed() {
  return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch() /
                               std::chrono::milliseconds(1));
}

// The miniature's scene, whatever the settings say: 3 balls of radius 20,
// Gouraud, 85 %.
inline constexpr TSettings PreviewSettings{
    .NumBalls = 3, .Radius = 20, .RenderMode = mdGouraud, .Restitution = 85, .Monitors = 0};

struct TRunContext {
  TRunMode Mode = rmRun;
  // The settings; nothing to read them from the settings file when the
  // window is made (the full-screen saver).
  std::optional<TSettings> Settings;
  // Where each new set of scenes takes its run seed: the clock unless a run
  // must be repeatable.
  std::function<uint32_t()> SeedSource = ClockSeed;
  // Whether the frames carry the -fps caption.
  bool ShowFps = false;
  // Whether the balls shrink with a picture less than 480 rows high
  // (RadiusForHeight): the hack's, whose window may be a settings program's
  // small preview, where balls of the full screen's size would fill the
  // room.
  bool ShrinkBallsToHeight = false;
};

}  // namespace Kestrino
