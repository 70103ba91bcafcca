// The full-screen saver's scene and frame loop, written once for every front
// end: the window-free part of the saver window.
//
// `Initialize` builds the scene for a display the size of DisplayBitmap: the
// room, rendered once (supersampled in the shaded modes) and kept as two
// background pictures, then one geodesic ball and one physics body per ball.
// `ProcessNextFrame` moves, steps and renders the balls, erasing each ball
// where it was drawn last (its dirty rectangle) from the backgrounds instead
// of drawing the room again.
//
// Units: the physics works in the units of a 640 x 480 design; the renderer
// in display units, x scaled by ScaleX and y and z by ScaleY. Ball radii are
// not scaled: a ball covers about the same pixels on any display.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Model3D.h"
#include "render/Bitmap.h"
#include "shell/Platform.h"
#include "shell/SaverGlobals.h"

namespace Kestrino {

// The five surfaces of the open box, in the units of the 640 x 480 design:
// floor (chequered), left wall, right wall, back wall and ceiling, each face 0
// facing into the room. In flat mode (RenderMode 0) no face is smooth.
void BuildRoomModels(std::vector<T3DModel>& Models, uint8_t RenderMode);

// Moves a model from the design's units to display units: x times ScaleX, y
// and z times ScaleY (positions, the reference point and the bounding
// sphere; normals and face centres stay).
void ScaleToDisplay(T3DModel& M, double ScaleX, double ScaleY);

// Builds the scene. NumBalls and Radius are first pulled into the ranges the
// scene handles (1..20 balls, radius 10..200).
void Initialize(TSaverGlobals& G);

// The narrowest and lowest display Initialize builds a scene for, in pixels;
// on a thinner one the camera cannot be set up and the set-up faults.
inline constexpr int32_t MinSceneSide = 2;

// One frame: restore each ball's last rectangle, move the balls to their
// bodies, step the physics, render, and copy each ball's new rectangle into
// DisplayBitmap. Does nothing before the first Initialize.
void ProcessNextFrame(TSaverGlobals& G);

// The screen rectangle of ball Index as the last Render projected it (one
// pixel larger each way in wireframe), clamped to the viewport; false when
// none of its vertices was projected.
bool BoundingRect(const TSaverGlobals& G, int32_t Index, TRect& R);

// The full-screen saver window's handlers, for any front end's window. The
// front end creates the window, then calls FormCreate once; FormActivate
// whenever the window becomes active (the scene is built afresh each time);
// Timer1Timer every 33 ms; FormPaint when the window must be redrawn; and
// FormMouseMove, FormMouseDown and FormKeyPress for pointer motion, for any
// mouse button or wheel, and for keys that produce a character (no others).
class TForm1 {
 public:
  TForm1(TSaverGlobals& G, TOsServices& Os, TSaverWindow& Window) : G(G), Os(Os), Window(Window) {}

  // The reference point of the mouse test, and mouse-move events still to
  // ignore after a password check.
  int32_t LastMouseX = 0;
  int32_t LastMouseY = 0;
  int32_t SkipMouseMoves = 0;

  void FormCreate();
  void FormActivate();
  void Timer1Timer();
  void FormPaint();
  void BlitBitmap();
  void FormMouseMove(int32_t X, int32_t Y);
  // A button pressed, or the wheel turned: ends the saver as a key does.
  void FormMouseDown();
  void FormKeyPress();

  // Closes the window, unless a password is asked for and the one entered
  // was wrong. Every failure on the way counts as a passed check.
  void GetPassword();

 private:
  TSaverGlobals& G;
  TOsServices& Os;
  TSaverWindow& Window;
};

}  // namespace Kestrino
