// The saver's scene and its frame step, written once for every front end
// and every program that draws it.
//
// `Initialize` builds the scene for a display the size of DisplayBitmap: the
// room, rendered once (supersampled in the shaded modes) and kept as two
// background pictures, then one geodesic ball and one physics body per ball.
// `ProcessNextFrame` moves, steps and renders the balls, erasing each ball
// where it was drawn last (its dirty rectangle) from the backgrounds instead
// of drawing the room again. It never waits: the front end owns the clock
// (FrameClock.h), the events and the window.
//
// Units: the physics works in the units of a 640 x 480 design; the renderer
// in display units, x scaled by ScaleX and y and z by ScaleY. Ball radii are
// not scaled: a ball covers about the same pixels on any display.
//
// Threads: a scene (TScene, or the TSaverGlobals it holds) belongs to one
// thread at a time; nothing in it is shared with another scene, so any
// number of scenes may be built and stepped on as many threads at once. Not
// thread-safe: using one scene from two threads at a time, and replacing the
// process-wide hooks (SetPixelMemory, SetFaultReporter) while scenes run.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Model3D.h"
#include "render/Bitmap.h"
#include "shell/Monitors.h"
#include "shell/SaverGlobals.h"

namespace Kestrino {

// The five surfaces of the open box, in the units of the 640 x 480 design:
// floor (chequered), left wall, right wall, back wall and ceiling, each face 0
// facing into the room. In flat mode no face is smooth.
void BuildRoomModels(std::vector<T3DModel>& Models, TRenderMode Mode);

// Moves a model from the design's units to display units: x times ScaleX, y
// and z times ScaleY (positions, the reference point and the bounding
// sphere; normals and face centres stay).
void ScaleToDisplay(T3DModel& M, double ScaleX, double ScaleY);

// The ball radius for a picture Height rows high that should keep the room
// from filling with balls: below the design's 480 rows, Radius times
// Height / 480 (rounded as ScaleRounded, halves away from zero), and at least
// 10, the smallest radius the scene takes; at 480 rows and more, Radius.
// Height > 0.
int32_t RadiusForHeight(int32_t Radius, int32_t Height);

// Builds the scene, seeded from G.SeedSource. NumBalls and Radius are first
// pulled into the ranges the scene handles (1..20 balls, radius 10..200).
void Initialize(TSaverGlobals& G);

// One frame: restore each ball's last rectangle, move the balls to their
// bodies, step the physics, and render into DisplayBitmap (the world's
// render bitmap is a view of it), keeping each ball's new rectangle. Does
// nothing before the first Initialize.
void ProcessNextFrame(TSaverGlobals& G);

// The screen rectangle of ball Index as the last Render projected it (one
// pixel larger each way in wireframe), clamped to the viewport; false when
// none of its vertices was projected.
bool BoundingRect(const TSaverGlobals& G, int32_t Index, TRect& R);

// A scene with its own state, for a program that owns its clock and its
// window: made for a size, settings and a seed; stepped a frame at a time;
// built afresh for a new size; freed by its owner.
class TScene {
 public:
  // The scene on a Width x Height picture of its own (each side at least
  // MinSceneSide).
  TScene(int32_t Width, int32_t Height, const TSettings& Settings, uint32_t Seed);
  // The scene drawn into Display, a picture the front end made (the memory
  // a window shows, say, or a bitmap of its own) that outlives the scene.
  TScene(TBitmapView Display, const TSettings& Settings, uint32_t Seed);

  // The scene built afresh for a new size (or a new picture) from the same
  // settings and seed: the same as a scene made at that size.
  void Reshape(int32_t Width, int32_t Height);
  void Reshape(TBitmapView Display);

  void ProcessNextFrame() { Kestrino::ProcessNextFrame(G); }
  bool BoundingRect(int32_t Index, TRect& R) const { return Kestrino::BoundingRect(G, Index, R); }

  // Appends the rectangles where the balls were drawn in the last frame,
  // moved by (Left, Top): after a frame, only they and the ones from before
  // it differ from the picture before the frame.
  void AddDrawnRects(std::vector<TRect>& Rects, int32_t Left = 0, int32_t Top = 0) const;

  // The picture for the window: the room and the balls of the last frame.
  const TBitmap& Picture() const { return G.DisplayBitmap; }
  uint32_t Seed() const { return SceneSeed; }
  const TSaverGlobals& State() const { return G; }

 private:
  void Build();

  const uint32_t SceneSeed;
  TSaverGlobals G;
};

}  // namespace Kestrino
