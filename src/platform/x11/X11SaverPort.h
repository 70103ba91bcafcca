// The full-screen saver's window on X11, as the port the shell's run loop
// drives (TSaverPort, Platform.h): it translates the window's X events and
// holds the window in place against other clients.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/PosixServices.h"
#include "platform/x11/X11DisplayPower.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11Picture.h"
#include "shell/Platform.h"

namespace Kestrino {

// The full-screen window of the run mode. It bypasses the window manager
// (override-redirect), so that it covers panels and docks and stays above
// the other windows without the manager's help; and since no manager then
// gives it the keyboard focus, it takes the focus, the keyboard and the
// pointer itself while it hides the pointer.
//
// The window is active, as a Windows window would be, from its first
// showing (Activated); it stops being so when another window takes the
// input focus from it (a password dialog, say), and becomes active again
// (Activated, which builds the scenes afresh) when the focus comes back.
//
// It covers the whole root window, whatever the monitors are, and shows the
// scenes on the monitors' rectangles only: the display picture spans the
// monitors' bounds and sits at their place in the window, and the rest of
// the window stays black. A larger root shows around the window at once:
// the window grows to it on the event (MonitorsChanged), before the
// monitors have settled. The monitors' power is looked at every
// PowerCheckInterval inside the waits (DisplayPower).
//
// No other client may take the window away: any client can unmap, move,
// resize, restack or reparent a window of ours, and an override-redirect
// window has no manager to keep it in place. The window watches its own
// structure, and whenever another client changed it, it is put back at
// once: mapped again over the root, raised, and the focus, the keyboard and
// the pointer taken back. A window destroyed is made anew (Resize: the
// picture and the scenes follow it). While a password dialog holds the
// input (the cursor count raised), the window is still mapped and placed
// again but neither raised nor given the input, so that the dialog stays
// above it and can be answered.
//
// Between a frame and the server's word that it has read the frame's
// picture, the saver's connection is not watched (waking for that word
// would cost a wake-up a frame), so its events wait for the next deadline
// the loop gives. A second connection of its own (the sentry) asks for the
// same window's structure and visibility events and the root's, and is
// watched always: it is quiet but when the window or the root changes, and
// then wakes the saver at once.
class TX11SaverPort : public TSaverPort {
 public:
  // Display is open and stays so while the port lives; Os outlives it.
  // Makes the window, unmapped: it shows at the first WaitEvents.
  TX11SaverPort(Display* ADisplay, TPosixServices& AOs);
  // Lets go of the keyboard and the pointer, and destroys the window.
  ~TX11SaverPort() override;
  TX11SaverPort(const TX11SaverPort&) = delete;
  TX11SaverPort& operator=(const TX11SaverPort&) = delete;

  TWindowHandle Handle() override { return Win; }
  TMonitorList Monitors() override { return ScreenMonitors(D, Screen); }
  std::optional<TPoint> Pointer() override;
  TBitmapView MakePicture(int32_t Width, int32_t Height) override;
  void CoverScreen(const TRect& ScreenRect) override;
  void Present(const std::vector<TRect>& Parts, const std::string& Caption) override;
  void CoverPlainly(const TRect& ScreenRect, const std::string& Why, bool Tell) override;
  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override;
  void AwaitPicture() override {
    if (Picture) Picture->AwaitRead();
  }

 private:
  void ReadEvents(std::vector<TSaverEvent>& Events);
  void Translate(XEvent& E, std::vector<TSaverEvent>& Events);
  void CursorCountChanged(int Count);
  void ApplyInput();
  void MakeWindow();
  void Hold();
  void Rise();
  bool OnTop();
  TRect RootRect();
  void Release();
  void TakeInput();

  Display* D;
  TPosixServices& Os;
  TRect CaptionCorner;  // the primary monitor, in the window's coordinates
  const int Screen;
  const Window Root;
  TX11MonitorWatch MonitorWatch;
  TX11DisplayPower Power;
  Window Win = None;
  Display* Sentry = nullptr;  // the second connection, watching Win and the root
  bool SentryWoke = false;    // the last wait ended with something from it
  // The rectangle the window must cover (the root's), and the window's own
  // rectangle and parent as the server last told them (or as last asked).
  TRect Cover, Placed;
  Window Parent = Root;
  Cursor BlankCursor = None;
  std::unique_ptr<TX11Picture> Picture;
  bool Shown = false;      // mapped for the first time, at the first wait
  bool Activated = false;  // shown, and told so
  bool Mapped = false;     // as the server last told
  bool Destroyed = false;  // by another client: Hold makes it anew
  bool Remade = false;     // made anew: the loop is told (Resize)
  bool HoldDue = false;    // another client may have changed the window: Hold
  // The raises since RaisesSince, less than a frame's time ago, and whether
  // one waits for that time to end.
  TTimePoint RaisesSince;
  int Raises = 0;
  bool RaiseDeferred = false;
  bool FocusLost = false;  // another window took the focus since the last activation
  int LastCount = 0;       // the cursor count, as last changed
  bool WantInput = false;  // the last change lowered it: the input is the saver's
  bool HasKeyboard = false, HasPointer = false;  // grabbed
  TTimePoint InputTried;                         // when TakeInput last ran
  bool ToldWaiting = false;                      // said that another program holds them
};

}  // namespace Kestrino
