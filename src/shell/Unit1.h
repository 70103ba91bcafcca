// The full-screen saver's window: its handlers (creation, activation, the
// frame timer, painting, the mouse and the keys) and the password check that
// comes before the saver ends, for any front end's window. It covers every
// monitor and shows the scenes the Monitors setting asks for (SceneSet.h),
// seeded from one run seed (G.SeedSource) as SceneSeed says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/Monitors.h"
#include "shell/Platform.h"
#include "shell/SaverGlobals.h"
#include "shell/SceneSet.h"

namespace Kestrino {

// The full-screen saver window's handlers, for any front end's window. The
// front end creates the window, then calls FormCreate once; FormActivate
// whenever the window becomes active (the scene is built afresh each time);
// Timer1Timer every FrameInterval (FrameClock.h) while Showing; FormPaint
// when the window must be redrawn; MonitorsChanged when monitors came, went
// or moved; DisplayPowerChanged and ObscuredChanged when the display goes
// off or on and when the window is wholly covered or not; and
// FormMouseMove, FormMouseDown and FormKeyPress for pointer motion (in
// virtual-screen coordinates), for any mouse button or wheel, and for keys
// that produce a character (no others). Input on any monitor is input to
// the one window: the saver ends on all monitors at once.
class TForm1 {
 public:
  TForm1(TSaverGlobals& AG, TOsServices& AOs, TSaverWindow& AWindow)
      : G(AG), Os(AOs), Window(AWindow) {}
  ~TForm1();

  // The reference point of the mouse test, and mouse-move events still to
  // ignore after a password check.
  int32_t LastMouseX = 0;
  int32_t LastMouseY = 0;
  int32_t SkipMouseMoves = 0;

  void FormCreate();
  void FormActivate();
  // A frame of every scene, shown; nothing while not Showing.
  void Timer1Timer();
  void FormPaint();
  void BlitBitmap();
  void FormMouseMove(int32_t X, int32_t Y);
  // A button pressed, or the wheel turned: ends the saver as a key does.
  void FormMouseDown();
  void FormKeyPress();

  // Closes the window, unless a password is asked for and the check did not
  // pass. Where no check is possible at all (no key, no value, value 0, no
  // library, no VerifyScreenSavePwd) the window closes; once the function is
  // called, only its true closes it. A call that gave no answer (it threw,
  // crashed, aborted) keeps the saver, says so in one line, and the next key
  // or move checks again.
  void GetPassword();

  // The monitors changed: the picture is made again for the new bounds, the
  // window covers them and the scenes start afresh. Monitors that span more
  // than MaxDisplaySide, or whose pictures cannot be had, get no scenes: the
  // window covers them plainly (TSaverWindow::CoverPlainly) and takes the
  // input and the password check as ever.
  void MonitorsChanged();
  // While the display is off, or the window wholly covered, no frame is
  // drawn; when both are over, the scenes go on from where they stopped.
  void DisplayPowerChanged(bool On);
  void ObscuredChanged(bool Wholly);
  bool Showing() const { return DisplayOn && !Obscured; }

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

  TSaverGlobals& G;
  TOsServices& Os;
  TSaverWindow& Window;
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
};

}  // namespace Kestrino
