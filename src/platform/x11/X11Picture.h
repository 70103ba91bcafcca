// Pictures on their way to an X window, and the few Xlib helpers the front
// end shares.
//
// A TX11Picture is an XImage in the target window's own visual and depth. It
// lives in memory shared with the X server (MIT-SHM) where the server offers
// that, so a frame reaches the window without passing through the socket;
// otherwise it is ordinary memory sent with XPutImage. When the visual stores
// pixels exactly as the renderer does (32 bits, red 0xFF0000, green 0xFF00,
// blue 0xFF, in this machine's byte order), the picture the scenes draw into
// is the image's memory itself and a frame is sent without any copy on our
// side; for any other TrueColor visual they draw into a picture of its own
// beside the image, and each put converts the pixels into the image.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "render/Bitmap.h"

namespace Kestrino {

// Collects the X errors of the requests made while it lives, instead of
// letting Xlib's default handler end the program.
class TX11ErrorTrap {
 public:
  explicit TX11ErrorTrap(Display* D);
  ~TX11ErrorTrap();
  TX11ErrorTrap(const TX11ErrorTrap&) = delete;
  TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;
  // Waits for the server to answer every request so far; the first error
  // code among them, or 0 (Success).
  int Sync();

 private:
  Display* D;
  int Saved;
};

// Connects to the display that DISPLAY names; null, said on stderr in one
// line ("kestrino: cannot open the display '...'"), when there is none to
// connect to. Every mode that needs a display ends with code 1 then.
Display* OpenDisplaySaying();

// Installs a handler for X errors outside any trap: one line on stderr, and
// the program goes on (a window that vanishes must not kill the saver).
void InstallX11ErrorHandler();

// From now on the errors of requests on W that fail because W is gone
// (BadWindow, BadDrawable) are not told on stderr, and WindowGone() says
// that one came. The hack's window belongs to another program: when it
// destroys the window (xscreensaver, on deactivation), the frames already
// sent to it fail before the hack has read the window's end.
void QuietWhenGone(Window W);
bool WindowGone();

// Waits until the X connection has something to read or Timeout has passed;
// with WatchConnection false, until Timeout has passed, whatever arrives. A
// timeout beyond poll's reach (nothing to wait for but events) waits as long
// as poll can. Also, when not null, is a second connection watched in any
// case: its events end the wait too. Returns whether Also has events queued
// or something to read.
bool WaitForEvents(Display* D, std::chrono::steady_clock::duration Timeout,
                   bool WatchConnection = true, Display* Also = nullptr);

// The attributes of Window; false when it names no window.
bool QueryWindow(Display* D, Window W, XWindowAttributes& Attributes);

// Why the saver cannot draw in windows of visual V at Depth, as a sentence;
// nothing when it can. Pictures are made of red, green and blue channels, so
// only TrueColor visuals take them: on any other (an 8-bit PseudoColor
// display, say) they would come out black.
std::optional<std::string> CannotDrawOn(const Visual* V, int Depth);

class TX11Picture {
 public:
  // A Width x Height picture for Target. When its memory cannot be had (Made
  // false) it says so on stderr, unless Quiet, and shows nothing.
  TX11Picture(Display* D, Window Target, Visual* V, int Depth, int32_t Width, int32_t Height,
              bool Quiet = false);
  ~TX11Picture();
  TX11Picture(const TX11Picture&) = delete;
  TX11Picture& operator=(const TX11Picture&) = delete;

  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  // Whether the image and its memory were made.
  bool Made() const { return Image != nullptr && Image->data != nullptr; }
  // Where the picture's top-left corner lies in the window: (0, 0) until
  // moved. Put places the picture's pixels there.
  void MoveTo(int32_t Left, int32_t Top) {
    OriginX = Left;
    OriginY = Top;
  }
  bool Shared() const { return UsingShm; }
  // Whether the renderer's pixels can be written straight into the image.
  bool Direct() const { return IsDirect; }

  // The picture to draw into, in the renderer's format, every pixel 0 at
  // first: the image's memory when the format allows, otherwise a bitmap of
  // its own of the same size. It lives as long as this. Empty unless Made.
  TBitmapView View() { return Pixels; }

  // Copies Rects of View() to the same rectangles of the picture in the
  // window (at its origin, MoveTo), converting them into the image first
  // where View() is not the image itself. Returns once the requests are
  // sent: with shared memory the server reads the image later, and the
  // image must not be drawn into until AwaitRead.
  void Put(std::span<const TRect> Rects);

  // Whether the server may still be reading the pixels of the last Put. It
  // tells that it has read them by an event; this turns false once that
  // event (or anything the server sent after it) has been read in, as
  // XPending does.
  bool Reading() const;
  // Returns once the server has read the pixels of the last Put: at once
  // when the event telling so is in, else after a round trip.
  void AwaitRead();

  // Draws Text in a box with its top-left corner at (Left, Top) of the
  // window (the -fps line).
  void DrawCaption(const std::string& Text, int32_t Left = 0, int32_t Top = 0);

 private:
  void Fill(const TRect& Rect);

  Display* D;
  Window Target;
  GC Gc = nullptr;
  XImage* Image = nullptr;
  XShmSegmentInfo Segment{};
  bool UsingShm = false;
  unsigned long LastPut = 0;  // the request number of the last shared put
  bool IsDirect = false;
  TBitmap Converted;   // where the scenes draw when the image's format is not theirs
  TBitmapView Pixels;  // the image's memory, or Converted
  int32_t W, H;
  int32_t OriginX = 0, OriginY = 0;
  // Where each 8-bit channel goes in a converted pixel.
  struct TChannel {
    int Shift = 0;  // of the channel's top bit, counted from bit 0 of the pixel
    int Bits = 0;
  } Red, Green, Blue;
};

}  // namespace Kestrino
