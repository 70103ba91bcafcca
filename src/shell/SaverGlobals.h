// The state of one scene (Scene.h): its settings, its world, physics and
// background picture, and the picture it draws into.
//
// It is one object rather than process globals, so that any number of
// scenes can run side by side, each on its own thread. A TScene owns one;
// only the scene's code, its tests and its benchmarks use it directly.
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
#include "shell/RunContext.h"
#include "shell/SaverSettings.h"

namespace Kestrino {

// The settings (NumBalls, Radius, RenderMode, Restitution, Monitors) are the base.
struct TSaverGlobals : TSettings {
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
