// The full-screen saver's window: its handlers (creation, activation, the
// frame timer, painting, the mouse and the keys) and the password check that
// comes before the saver ends, for any front end's window. The scene it
// shows is Scene.h's.
#pragma once

#include <cstdint>

#include "shell/Platform.h"
#include "shell/SaverGlobals.h"

namespace Kestrino {

// The full-screen saver window's handlers, for any front end's window. The
// front end creates the window, then calls FormCreate once; FormActivate
// whenever the window becomes active (the scene is built afresh each time);
// Timer1Timer every FrameInterval (FrameClock.h); FormPaint when the window
// must be redrawn; and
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
