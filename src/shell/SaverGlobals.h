// The state the saver's parts share: the five settings, the run mode, the
// scene (world, physics, background picture) and the display picture.
//
// It is one object rather than process globals, so that two savers can run
// side by side (in a test, say). A front end owns it, fills in the display
// picture and the seed source, and calls the shell's operations on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "physics/Physics3D.h"
#include "render/Bitmap.h"
#include "render/World3D.h"
#include "shell/Random.h"
#include "shell/RenderMode.h"
#include "shell/SaverSettings.h"

namespace Kestrino {

enum TRunMode : uint8_t {
  rmChangePassword = 0,  // the desktop's password-change dialog
  rmPreview = 1,         // the miniature in the host's preview window
  rmConfigure = 2,       // the settings dialog
  rmRun = 3,             // the full-screen saver
};

// A seed from the clock, for runs that need not be repeated: the
// milliseconds since the epoch, wrapped to 32 bits.
inline uint32_t ClockSeed() {
  return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch() /
                               std::chrono::milliseconds(1));
}

// The settings (NumBalls, Radius, RenderMode, Restitution, Monitors) are the base.
struct TSaverGlobals : TSettings {
  TRunMode RunMode = rmRun;

  // The picture that goes to the window, in the display's own format, which
  // is the renderer's. Its size is the display's; a front end may make it a
  // view of the memory the window is drawn from, as it is never replaced,
  // only drawn into. The world's render bitmap is a view of it (Initialize).
  TBitmap DisplayBitmap;

  std::unique_ptr<T3DWorld> World;
  std::unique_ptr<TPhysics> Physics;
  TBitmap RenderBackground;  // the rendered room, which erases the balls
  double ScaleX = 1;         // display width / 640
  double ScaleY = 1;         // display height / 480

  TRandom Random;
  // Where each ball was drawn in the last frame, as BoundingRect gave it
  // then: an empty rectangle for a ball with none, as for every ball before
  // the first frame.
  std::vector<TRect> DrawnRects;
  // Where each new scene takes its seed: the clock unless a run must be
  // repeatable.
  std::function<uint32_t()> SeedSource = ClockSeed;
};

}  // namespace Kestrino
