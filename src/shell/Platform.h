// What the shell asks of the operating system and of the window it runs in.
//
// The saver's logic (run modes, the run loop, the window's handlers,
// dismissal and the password check) is written once against these small
// interfaces: the OS services (TOsServices with TSystemLibrary and
// TRegistryKey) and the window's port (TSaverPort). Each front end (X11,
// Win32, the web page, kestrino-render) implements them and translates
// its platform's events; it writes no loop of its own. Tests implement
// them with fakes that record what was asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/Bitmap.h"
#include "shell/FrameClock.h"
#include "shell/Monitors.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

// A window of the platform, as a number: an X11 window id, a Win32 HWND.
using TWindowHandle = uintptr_t;

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

// What came of asking the password library.
enum class TVerifyOutcome {
  // No check is possible: the library has no VerifyScreenSavePwd (or, where
  // the library is opened only for the call, it could not be loaded).
  NoFunction,
  Verified,  // the function returned true: the right password was entered
  Refused,   // it returned false
  // It was called and gave no answer: it threw, crashed, aborted or ended
  // its process. Nobody has shown the password, so the saver must stay.
  Failed,
};

struct TVerifyResult {
  TVerifyOutcome Outcome = TVerifyOutcome::Failed;
  std::string Failure;  // for Failed: what went wrong, in a few words
};

// A library from the system directory, loaded by full path. Freed when
// destroyed.
class TSystemLibrary {
 public:
  virtual ~TSystemLibrary() = default;

  // VerifyScreenSavePwd(Window), which shows its own dialog over Window.
  // Never throws: whatever the library does is one of the outcomes. While
  // the dialog is up the saver goes on animating: the call runs
  // WhileWaiting (when set) about every FrameInterval, on the calling
  // thread, as a timer's ticks come through a dialog's message loop.
  virtual TVerifyResult VerifyScreenSavePwd(TWindowHandle Window,
                                            const std::function<void()>& WhileWaiting) = 0;

  // Whether the library has PwdChangePasswordA.
  virtual bool HasPwdChangePasswordA() = 0;
  // PwdChangePasswordA(Provider, Parent, 0, 0); its result is not used.
  virtual void PwdChangePasswordA(const char* Provider, TWindowHandle Parent) = 0;
};

// A key of the current user's registry (or what stands for it).
class TRegistryKey {
 public:
  virtual ~TRegistryKey() = default;
  // The 32-bit value Name; nothing when it is missing or of another type.
  virtual std::optional<uint32_t> ReadDword(const std::string& Name) = 0;
};

class TOsServices {
 public:
  virtual ~TOsServices() = default;

  // Sleeps; the shell does so only for the 50 ms at start-up.
  virtual void Sleep(int32_t Milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
  }

  // Creates the named lock that keeps a second saver out. False when another
  // process already holds it (the saver then ends at once, silently); true
  // when this process now holds it, or when the lock cannot be made at all.
  virtual bool AcquireInstanceLock(const std::string& Name) = 0;

  // The system directory, without a trailing separator or with one.
  virtual std::string SystemDirectory() = 0;
  // The separator the system's paths use ("\" or "/").
  virtual char PathSeparator() = 0;

  // The library at the full Path; null when it cannot be loaded.
  virtual std::unique_ptr<TSystemLibrary> LoadSystemLibrary(const std::string& Path) = 0;

  // Key Path of the current user (such as "Control Panel\Desktop"), not
  // created when missing; null when it cannot be opened.
  virtual std::unique_ptr<TRegistryKey> OpenCurrentUserKey(const std::string& Path) = 0;

  // Raises (Show) or lowers the cursor's display count by one; the pointer is
  // hidden while the count is below zero.
  virtual void ShowCursor(bool Show) = 0;

  // The user's settings file.
  virtual TSettingsFile& SettingsFile() = 0;

  // The processors the process may run on (at least 1): the saver draws
  // its scenes on no more threads than that.
  virtual int32_t UsableCpus() = 0;
  // Tells of a fault that leaves the saver running, in one line (without its
  // line feed) on stderr: no box may come up over a screen that is locked.
  virtual void WarnLine(const std::string& Line) { std::fprintf(stderr, "%s\n", Line.c_str()); }
};

// The system directory with a separator at its end (none when empty), and a
// file in it.
inline std::string SystemPath(TOsServices& Os, const std::string& FileName) {
  std::string Dir = Os.SystemDirectory();
  if (!Dir.empty() && Dir.back() != Os.PathSeparator()) Dir += Os.PathSeparator();
  return Dir + FileName;
}

// What a window tells the saver's run loop (SaverLoop.h), in the order it
// happened.
enum class TSaverEventKind : uint8_t {
  // The window became active: shown for the first time, or given the input
  // again after another window had it. The scenes are built afresh.
  Activated,
  // A key. Only a key that produces a character (a printable one, with or
  // without Ctrl, Enter, Escape, Backspace, Tab) ends the saver: Flag says
  // whether this one does. Shift, the arrows and the function keys do not.
  Key,
  Button,  // a mouse button pressed, or a wheel turned
  Motion,  // the pointer moved to At, in virtual-screen coordinates
  // The window must be drawn again. (Not "Expose": Xlib defines that name
  // as a macro, and X11 front ends include both.)
  Paint,
  // Flag true: the window is wholly covered (nothing drawn would show);
  // false: some of it shows again.
  Obscured,
  DisplayPower,  // Flag: the display is on (dimmed counts as on) or off
  // The monitors may have changed: the loop reads them again once they
  // have settled (a burst of these is one change).
  MonitorsChanged,
  // The window was resized, or made anew: the picture and the scenes are
  // made again at once for Monitors() as it is now.
  Resize,
  // The window is gone or the run must end (a signal, the host's window
  // hidden or destroyed): the loop returns.
  Close,
};

struct TSaverEvent {
  constexpr TSaverEvent(TSaverEventKind AKind = TSaverEventKind::Paint, bool AFlag = false,
                        TPoint AAt = {})
      : Kind(AKind), Flag(AFlag), At(AAt) {}
  TSaverEventKind Kind;
  bool Flag;  // Key, Obscured, DisplayPower: as above
  TPoint At;  // Motion
};

// The window the saver runs in, as the shell's run loop (SaverLoop.h) needs
// it: the full-screen saver's window, a host's preview window, the window
// an XScreenSaver-style host hands to the hack, a canvas, or no window at
// all (kestrino-render). The loop owns the clock, the frames, the monitor
// settle, display power and visibility and the dismissal; the port only
// translates the platform's events and draws what it is given. All its
// methods are called on the thread that made it.
class TSaverPort {
 public:
  virtual ~TSaverPort() = default;

  // The window, for a password dialog to be shown over.
  virtual TWindowHandle Handle() = 0;

  // The monitors as the platform lists them, in virtual-screen coordinates,
  // in any order; at least one (the window's own rectangle where the
  // platform says nothing of monitors, as in a host's window).
  virtual TMonitorList Monitors() = 0;

  // The pointer's position, in virtual-screen coordinates; nothing when the
  // platform does not know it (a page that has seen no pointer event yet).
  // It is read when the window is made, as the reference point of the mouse
  // test (TForm1::FormMouseMove); without one, the next move becomes the
  // reference instead of waking the saver.
  virtual std::optional<TPoint> Pointer() = 0;

  // A Width x Height display picture for the window, 32 bits a pixel,
  // 0x00RRGGBB as render/Bitmap.h lays it out, every pixel 0: a view of
  // memory the port owns (shared with the display server, say) that lives
  // until the next MakePicture, CoverPlainly or the port's end. An empty
  // view when its memory cannot be had (it may also throw std::bad_alloc).
  //
  // Byte 3 of every pixel must stay 0 while the picture lives: the scene
  // clears the picture once and then promises the renderer that byte 3 is
  // clear (T3DWorld::Byte3Clear), so the Gouraud filler writes 0 there
  // without reading the pixel, where the lines and the supersampled room's
  // reduce keep what was there. A port that stores an alpha or any other
  // bits there gets frames with those bits cleared under the Gouraud faces
  // and kept elsewhere: no longer the bytes the other platforms draw, and
  // on a display that reads byte 3 as alpha the Gouraud room and balls
  // turn transparent. Convert into a picture of the port's own instead.
  virtual TBitmapView MakePicture(int32_t Width, int32_t Height) = 0;

  // Places the window over Screen, a rectangle of the virtual screen, on
  // top: the picture's rectangle. Called at every activation.
  virtual void CoverScreen(const TRect& Screen) = 0;

  // Copies the Parts of the picture (rectangles of it, which is the
  // window's client area) to the same places of the window; nothing else
  // of the window is drawn. Caption, when not empty, is the -fps line, for
  // the primary monitor's corner.
  virtual void Present(const std::vector<TRect>& Parts, const std::string& Caption) = 0;

  // The scenes cannot be drawn on the monitors as they are, for the reason
  // Why (one sentence: a layout too large, no memory for its pictures):
  // there is no picture, and the window covers Screen in black alone,
  // still taking the input and the password check as ever. Called each
  // time the scenes would have been built; Tell is true the first of those
  // times for a reason, when the port says Why where its user or log will
  // see it.
  virtual void CoverPlainly(const TRect& Screen, const std::string& Why, bool Tell) = 0;

  // Appends the window's events to Events as they come, and returns once
  // there is at least one, or at Deadline (TTimePoint::max(): no deadline)
  // as Now() tells it; at once, with what is pending, when Deadline has
  // passed. The window appears at the first call. Besides events, a port
  // may keep its own upkeep here (holding the window in place, polling the
  // display's power), as long as it returns by Deadline.
  virtual void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) = 0;

  // Returns once the display server has read the picture last presented:
  // the loop calls it before anything that may draw into the picture. At
  // once where a present copies the pixels.
  virtual void AwaitPicture() {}

  // The time of the frame clock: the steady clock, or a clock of the
  // port's own (kestrino-render runs on a virtual one, which its waits
  // move on).
  virtual TTimePoint Now() { return TSteadyClock::now(); }
};

}  // namespace Kestrino
