// What the shell asks of the operating system and of the window it runs in.
//
// The saver's logic (run modes, the window's handlers, dismissal and the
// password check, the preview loop) is written once against these small
// interfaces; each front end (X11, Win32) implements them. Tests implement
// them with fakes that record what was asked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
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
  // Never throws: whatever the library does is one of the outcomes.
  virtual TVerifyResult VerifyScreenSavePwd(TWindowHandle Window) = 0;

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
  virtual void Sleep(int32_t Milliseconds) = 0;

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

// The full-screen saver's window, as its handlers need it. It covers every
// monitor: the bounding rectangle of them all, in virtual-screen
// coordinates, which is also the rectangle of the display picture.
class TSaverWindow {
 public:
  virtual ~TSaverWindow() = default;
  virtual TWindowHandle Handle() = 0;
  // The monitors as the platform lists them, in virtual-screen coordinates,
  // in any order; at least one (the whole screen when the platform says
  // nothing of monitors).
  virtual TMonitorList Monitors() = 0;
  // The pointer's position, in virtual-screen coordinates; (-1, -1) when the
  // platform does not know it (a page that has seen no pointer event yet).
  // The saver reads it when its window is made, as the reference point of
  // the mouse test (TForm1::FormMouseMove): at (-1, -1) no reference is
  // taken, and the next move becomes the reference instead of waking the
  // saver. (-1, -1) is also a real position, left of and above the primary
  // monitor's corner where a monitor lies there, and it reads the same: a
  // pointer that stands exactly there when the saver starts wakes it one
  // move later than from anywhere else.
  virtual TPoint CursorPos() = 0;
  // Makes Display a Width x Height picture in the display's format
  // (possibly memory shared with the display server), for the window: 32
  // bits a pixel, 0x00RRGGBB as render/Bitmap.h lays it out. Byte 3 of every
  // pixel must be 0 and must stay 0 while the picture lives: the scene
  // clears the picture once and then promises the renderer that byte 3 is
  // clear (T3DWorld::Byte3Clear), so the Gouraud filler writes 0 there
  // without reading the pixel, where it would otherwise keep the byte as the
  // lines and the supersampled room's reduce do. A front end that stores an
  // alpha or any other bits there (in CreateDisplayBitmap, or in place in
  // Blit) gets frames with those bits cleared under the Gouraud faces and
  // kept elsewhere: no longer the bytes the other platforms draw, and on a
  // display that reads byte 3 as alpha the Gouraud room and balls turn
  // transparent. Convert into a picture of the front end's own instead.
  virtual void CreateDisplayBitmap(TBitmap& Display, int32_t Width, int32_t Height) = 0;
  // Places the window over Screen, a rectangle of the virtual screen.
  virtual void CoverScreen(const TRect& Screen) = 0;
  // Copies the Parts of Display (rectangles of the picture, which is the
  // window's client area) to the same places of the window. Nothing else
  // of the window is drawn.
  virtual void Blit(const TBitmap& Display, const std::vector<TRect>& Parts) = 0;
  // Closes the window, which ends the saver.
  virtual void Close() = 0;
  // The scenes cannot be drawn on the monitors as they are, for the reason
  // Why (one sentence: a layout too large, no memory for its pictures): the
  // display picture is empty, and the window covers Screen (CoverScreen) in
  // black alone, still taking the input and the password check as ever.
  // Called each time the scenes would have been built; Tell is true the
  // first of those times for a reason, when the front end says Why where
  // its user or log will see it.
  virtual void CoverPlainly(const std::string& Why, bool Tell) {
    (void)Why;
    (void)Tell;
  }
};

// The host's preview window, as the preview loop needs it.
class TPreviewHost {
 public:
  virtual ~TPreviewHost() = default;
  virtual bool IsVisible(TWindowHandle Window) = 0;
  // Whether Window still names a window at all; a preview whose window is
  // destroyed before it was ever shown stops waiting for it.
  virtual bool Exists(TWindowHandle Window) {
    (void)Window;
    return true;
  }
  // The window's rectangle on the screen (Right and Bottom exclusive, as the
  // platform gives them).
  virtual TRect WindowRect(TWindowHandle Window) = 0;
  // Copies Rect of Display to the same rectangle of the window.
  virtual void CopyToWindow(TWindowHandle Window, const TBitmap& Display, const TRect& Rect) = 0;
  // Lets the application handle its pending events.
  virtual void ProcessMessages() = 0;
  // Lets the application handle its events until Deadline (at least the
  // pending ones, even when Deadline has passed): the wait between two
  // frames of the preview.
  virtual void WaitUntil(TTimePoint Deadline) = 0;
};

}  // namespace Kestrino
