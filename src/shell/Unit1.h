// The saver's window: its handlers (creation, activation, the frame timer,
// painting, the mouse and the keys) and the password check that comes
// before the saver ends, for any front end's window. The full-screen
// saver's window covers every monitor and shows the scenes the Monitors
// setting asks for (SceneSet.h), seeded from one run seed (the run's
// SeedSource) as SceneSeed says; the preview's and the hack's show one
// scene in the host's window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/Monitors.h"
#include "shell/Platform.h"
#include "shell/RunContext.h"
#include "shell/SceneSet.h"

namespace Kestrino {

// The window's handlers, for any front end's window, called by the run loop
// (SaverLoop.h), which owns the clock: FormCreate once; FormActivate
// whenever the window becomes active (the scene is built afresh each time);
// Timer1Timer every FrameInterval (FrameClock.h) while Showing; FormPaint
// when the window must be redrawn; MonitorsChanged when monitors came, went
// or moved; DisplayPowerChanged and ObscuredChanged when the display goes
// off or on and when the window is wholly covered or not; and
// FormMouseMove, FormMouseDown and FormKeyPress for pointer motion (in
// virtual-screen coordinates), for any mouse button or wheel, and for keys
// that produce a character (no others). Input on any monitor is input to
// the one window: the saver ends on all monitors at once.
//
// The preview (rmPreview) draws one scene, in the miniature's settings,
// on a picture one pixel larger each way than the host's window, made when
// the window is first shown, and copies the window's extent of it at every
// frame (the host may paint over its own window). It takes no cursor. The
// hack (rmHack) draws one scene on the window's own size, and takes no
// cursor either.
class TForm1 {
 public:
  TForm1(const TRunContext& AContext, TOsServices& AOs, TSaverPort& AWindow)
      : Context(AContext), Os(AOs), Window(AWindow) {}
  ~TForm1();

  // The reference point of the mouse test (none until the pointer is known:
  // the next move then becomes it), and mouse-move events still to ignore
  // after a password check.
  int32_t LastMouseX = 0;
  int32_t LastMouseY = 0;
  bool HasMouseReference = false;
  int32_t SkipMouseMoves = 0;
  // The -fps caption the presents carry; empty for none.
  std::string Caption;
  // What runs while the password dialog is up (the run loop's frames).
  std::function<void()> WhileChecking;

  void FormCreate();
  void FormActivate();
  // A frame of every scene, shown; nothing while not Showing or before the
  // scenes are built. Returns whether a frame was drawn.
  bool Timer1Timer();
  void FormPaint();
  void BlitBitmap();
  void FormMouseMove(int32_t X, int32_t Y);
  // A button pressed, or the wheel turned: ends the saver as a key does.
  void FormMouseDown();
  void FormKeyPress();

  // Ends the saver (Closed), unless a password is asked for and the check did not
  // pass. Outside the full-screen saver any input ends it. Where no check
  // is possible at all (no key, no value, value 0, no library, no
  // VerifyScreenSavePwd) the saver ends; once the function is called, only
  // its true ends it. A call that gave no answer (it threw,
  // crashed, aborted) keeps the saver, says so in one line, and the next key
  // or move checks again.
  void GetPassword();

  // The monitors changed: the picture is made again for the new bounds, the
  // window covers them and the scenes start afresh. Monitors that span more
  // than MaxDisplaySide, or whose pictures cannot be had, get no scenes: the
  // window covers them plainly (TSaverPort::CoverPlainly) and takes the
  // input and the password check as ever.
  void MonitorsChanged();
  // While the display is off, or the window wholly covered, no frame is
  // drawn; when both are over, the scenes go on from where they stopped.
  void DisplayPowerChanged(bool On);
  void ObscuredChanged(bool Wholly);
  bool Showing() const { return DisplayOn && !Obscured; }
  // Whether the saver has ended (GetPassword let the user through).
  bool Closed() const { return Done; }
  // The settings the scenes are drawn with (read by FormCreate).
  const TSettings& Settings() const { return RunSettings; }

  // The monitors, ordered (OrderMonitors), and the rectangle of the virtual
  // screen the window and the picture cover.
  const TMonitorList& MonitorList() const { return Monitors; }
  const TRect& Screen() const { return ScreenRect; }
  // The scenes; null before the first activation.
  const TSceneSet* Scenes() const { return SceneSet.get(); }

 private:
  // Reads the monitors and makes the display picture over their bounds.
  void MakePicture();
  void BuildScenes();

  const TRunContext& Context;
  TOsServices& Os;
  TSaverPort& Window;
  TSettings RunSettings;
  TBitmapView Picture;  // the display picture, the port's memory
  TMonitorList Monitors;
  TRect ScreenRect;
  std::vector<TRect> Parts;  // the monitors, in the picture's coordinates
  std::unique_ptr<TSceneSet> SceneSet;
  // Why the scenes cannot be drawn on the monitors (MakePicture,
  // BuildScenes), and the reason last told (CoverPlainly); empty when they
  // can and when nothing was told since they last could.
  std::string Unshowable, Told;
  // A tick blits only what changed (Changed: where the balls were and are),
  // except the first after the scenes are built (WholeDue), which shows
  // their rooms.
  std::vector<TRect> Changed;
  bool WholeDue = true;
  bool DisplayOn = true;
  bool Obscured = false;
  bool Done = false;
};

}  // namespace Kestrino
