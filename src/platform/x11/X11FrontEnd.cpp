#include "platform/x11/X11FrontEnd.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/x11/FaultBox.h"
#include "platform/x11/SettingsDialog.h"
#include "platform/x11/X11DisplayPower.h"
#include "platform/x11/X11Monitors.h"
#include "shell/FrameClock.h"
#include "shell/FrameMeter.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

// How long the monitors must stay unchanged before the saver rebuilds for
// them: a new layout arrives as a burst of events (a screen size, then each
// monitor), and one rebuild for the burst is enough.
constexpr std::chrono::milliseconds MonitorsSettle{100};

// How often the window rises above other windows within one frame's time
// at the most. Another window that, like ours, rises whenever it is
// covered (a second locker) would otherwise keep both raising each other as
// fast as the server lets them; past this the saver rises once a frame.
constexpr int MaxRaisesPerFrame = 8;

// The full-screen window of the run mode. It bypasses the window manager
// (override-redirect), so that it covers panels and docks and stays above
// the other windows without the manager's help; and since no manager then
// gives it the keyboard focus, it takes the focus, the keyboard and the
// pointer itself while it hides the pointer.
//
// The window is active, as a Windows window would be, from its first
// showing; it stops being so when another window takes the input focus from
// it (a password dialog, say), and becomes active again, which builds the
// scene afresh, when the focus comes back.
//
// It covers the whole root window, whatever the monitors are, and shows the
// scenes on the monitors' rectangles only: the display picture spans the
// monitors' bounds and sits at their place in the window, and the rest of
// the window stays black. When the monitors change the picture follows
// them. While the monitors are dark or the window is wholly covered it
// draws nothing and waits for events (and the next look at the monitors'
// power) without any frame tick.
//
// No other client may take the window away: any client can unmap, move,
// resize, restack or reparent a window of ours, and an override-redirect
// window has no manager to keep it in place. The window watches its own
// structure, and whenever another client changed it, it is put back at
// once: mapped again over the root, raised, and the focus, the keyboard and
// the pointer taken back. While a password dialog holds the input (the
// cursor count raised), the window is still mapped and placed again but
// neither raised nor given the input, so that the dialog stays above it and
// can be answered.
//
// Between a frame and the server's word that it has read the frame's
// picture, the saver's connection is not watched (waking for that word
// would cost a wake-up a frame), so its events wait for the next tick. A
// second connection of its own (the sentry) asks for the same window's
// structure and visibility events and the root's, and is watched always:
// it is quiet but when the window or the root changes, and then wakes the
// saver at once.
class TX11SaverWindow : public TSaverWindow {
 public:
  TX11SaverWindow(Display* ADisplay, TPosixServices& AOs, bool AShowFps)
      : D(ADisplay),
        Os(AOs),
        ShowFps(AShowFps),
        Screen(DefaultScreen(ADisplay)),
        Root(RootWindow(ADisplay, Screen)),
        MonitorWatch(ADisplay, Screen),
        Power(ADisplay) {
    Cover = RootRect();
    // Without the sentry (a server that takes no more connections) the
    // window is still held, at the next tick.
    Sentry = XOpenDisplay(DisplayString(D));
    if (Sentry != nullptr) XSelectInput(Sentry, Root, StructureNotifyMask);
    MakeWindow();

    // The blank cursor: a 1x1 pixmap with nothing set in its mask.
    const Pixmap Empty = XCreatePixmap(D, Root, 1, 1, 1);
    XColor Black{};
    BlankCursor = XCreatePixmapCursor(D, Empty, Empty, &Black, &Black, 0, 0);
    XFreePixmap(D, Empty);

    Os.CursorCountChanged = [this](int Count) { CursorCountChanged(Count); };
    SetModalGuard([this](bool Entering) {
      if (Entering) {
        XUndefineCursor(this->D, Win);
        Release();
      } else {
        ApplyInput();
      }
    });
  }

  ~TX11SaverWindow() override {
    SetModalGuard(nullptr);
    Os.CursorCountChanged = nullptr;
    Picture.reset();
    XFreeCursor(D, BlankCursor);
    if (Sentry != nullptr) XCloseDisplay(Sentry);
    XDestroyWindow(D, Win);
    XSync(D, False);
  }

  TWindowHandle Handle() override { return Win; }

  TMonitorList Monitors() override { return ScreenMonitors(D, Screen); }

  TPoint CursorPos() override {
    Window RootReturn, Child;
    int RootX = 0, RootY = 0, WinX, WinY;
    unsigned Mask;
    XQueryPointer(D, Root, &RootReturn, &Child, &RootX, &RootY, &WinX, &WinY, &Mask);
    return {RootX, RootY};
  }

  void CreateDisplayBitmap(TBitmap& Display, int32_t Width, int32_t Height) override {
    Display = TBitmap();
    Picture.reset();
    // A new layout: what the old one showed goes, so that where no monitor
    // is now, the window is black (its background) rather than stale.
    XClearWindow(D, Win);
    // Its memory may not be had (a huge layout, a server that refuses the
    // shared memory and no memory of our own): the display picture then
    // stays empty, and the form covers the screen plainly and says why.
    Picture = std::make_unique<TX11Picture>(D, Win, DefaultVisual(D, Screen),
                                            DefaultDepth(D, Screen), Width, Height, true);
    if (Picture->Made()) {
      Picture->MakeDisplayBitmap(Display);
    } else {
      Picture.reset();
    }
  }

  void CoverScreen(const TRect& ScreenRect) override {
    // The window covers the root, which holds every monitor: the picture of
    // the monitors sits at its place in it. The -fps line goes in the
    // primary monitor's corner, which comes first.
    Cover = RootRect();
    if (Picture) Picture->MoveTo(ScreenRect.Left - Cover.Left, ScreenRect.Top - Cover.Top);
    const TMonitorList Heads = OrderMonitors(Monitors());
    if (!Heads.empty()) CaptionCorner = RelativeTo(Heads.front().Rect, Cover);
    XMoveResizeWindow(D, Win, Cover.Left, Cover.Top, WidthOf(Cover), HeightOf(Cover));
    Placed = Cover;
    XRaiseWindow(D, Win);
  }

  void Blit(const TBitmap& Display, const std::vector<TRect>& Parts) override {
    if (!Picture) return;
    Picture->Put(Display, Parts);
    // On the primary monitor: the window's own corner may be on none.
    if (ShowFps) Picture->DrawCaption(Meter.Caption(), CaptionCorner.Left, CaptionCorner.Top);
  }

  void Close() override { Running = false; }

  void CoverPlainly(const std::string& Why, bool Tell) override {
    // The picture, if any, goes with the scenes; the window's own
    // background is black.
    Picture.reset();
    XClearWindow(D, Win);
    XFlush(D);
    if (Tell) std::fprintf(stderr, "kestrino: %s\n", Why.c_str());
  }

  // Runs the window until it closes.
  void Run(TSaverGlobals& G) {
    TForm1 Form(G, Os, *this);
    Form.FormCreate();
    XMapRaised(D, Win);
    TFrameClock Clock(TSteadyClock::now() + FrameInterval);
    bool WasShowing = true;
    while (Running) {
      if (SentryWoke) {
        // The window or the root changed: their events on our own
        // connection are read in now, not at the next tick.
        SentryWoke = false;
        while (XPending(Sentry) > 0) {
          XEvent E;
          XNextEvent(Sentry, &E);
        }
        XSync(D, False);
      }
      while (Running && XPending(D) > 0) {
        XEvent E;
        XNextEvent(D, &E);
        if (MonitorWatch.Changed(E)) {
          MonitorsSettled = TSteadyClock::now() + MonitorsSettle;
          // A larger root shows at once, around the window: it grows with
          // it now, not when the monitors have settled.
          Cover = RootRect();
          HoldDue = true;
        } else {
          AwaitPicture();
          HandleEvent(Form, E);
        }
      }
      if (!Running) break;
      // Once for all the events just read: a burst of them (a move and a
      // restack, say) is answered by one look at the window.
      if (HoldDue || (RaiseDeferred && TSteadyClock::now() >= RaisesSince + FrameInterval)) Hold();
      if (Remade) {
        // The old window's picture goes with the scenes drawing into it.
        Remade = false;
        AwaitPicture();
        Form.MonitorsChanged();
      }
      const TTimePoint Now = TSteadyClock::now();
      if (MonitorsSettled && Now >= *MonitorsSettled) {
        MonitorsSettled.reset();
        // Events that change nothing the saver shows (the root resized to
        // the size it had, a monitor renamed) rebuild nothing.
        AwaitPicture();
        if (OrderMonitors(Monitors()) != Form.MonitorList()) Form.MonitorsChanged();
      }
      if (Power.Check(Now)) {
        AwaitPicture();
        Form.DisplayPowerChanged(Power.On());
      }
      const TTimePoint Wake =
          std::min({Power.NextCheck(), MonitorsSettled.value_or(TTimePoint::max()),
                    RaiseDeferred ? RaisesSince + FrameInterval : TTimePoint::max()});
      if (!Form.Showing()) {
        WasShowing = false;
        SentryWoke = WaitForEvents(D, Wake - Now, true, Sentry);
        continue;
      }
      if (!WasShowing) {
        // Seen again: the scenes go on from where they stopped, with the
        // frames counted from now rather than a burst to catch up, and the
        // window shows the last picture until the next frame.
        WasShowing = true;
        Clock = TFrameClock(Now);
        Form.FormPaint();
      }
      if (!Clock.Due(Now)) {
        // The server tells that it has read a frame's picture a moment after
        // the frame, by an event; waking for it would cost a wake-up a frame.
        // Until it is read in, the events wait for the next tick: a key or
        // a move of the pointer is answered within a frame.
        SentryWoke = WaitForEvents(D, std::min(Wake, Clock.Deadline()) - Now,
                                   !(Picture && Picture->Reading()), Sentry);
        continue;
      }
      // Another program may have held the keyboard or the pointer when the
      // saver wanted them: try again on every tick until they are ours.
      if (WantInput && !(HasKeyboard && HasPointer)) TakeInput();
      AwaitPicture();
      Form.Timer1Timer();
      const TTimePoint Done = TSteadyClock::now();
      if (ShowFps) Meter.FrameDone(std::chrono::duration<double, std::milli>(Done - Now).count());
      Clock.FrameDone(Done);
    }
    Release();
    G.DisplayBitmap = TBitmap();  // a view of the picture, which goes with the window
  }

 private:
  // Returns once the server has read the picture last sent, which the
  // scenes draw into: before anything that may draw.
  void AwaitPicture() {
    if (Picture) Picture->AwaitRead();
  }

  // Hands one event of the window to its handler.
  void HandleEvent(TForm1& Form, XEvent& E) {
    switch (E.type) {
      case MapNotify:
        if (E.xany.window != Win) break;
        Mapped = true;
        // The window is shown: its first activation, which builds the scene.
        // Shown again after another client unmapped it, it goes on with the
        // scenes it has; the server asks for the repaint.
        if (!Activated) {
          Activated = true;
          Form.FormActivate();
          Form.FormPaint();
        }
        break;
      case UnmapNotify:
        // Unmapped by another client. The server has let go of our grabs
        // on it, and the focus it reverts next is no window's taking it.
        if (E.xany.window != Win) break;
        Mapped = false;
        HasKeyboard = HasPointer = false;
        HoldDue = true;
        break;
      case ConfigureNotify:
        // Moved, resized or restacked, by us or by anyone: Hold tells.
        if (E.xconfigure.window != Win) break;
        Placed = {E.xconfigure.x, E.xconfigure.y, E.xconfigure.x + E.xconfigure.width,
                  E.xconfigure.y + E.xconfigure.height};
        HoldDue = true;
        break;
      case ReparentNotify:
        if (E.xany.window != Win) break;
        Parent = E.xreparent.parent;
        HoldDue = true;
        break;
      case DestroyNotify:
        if (E.xany.window != Win) break;
        Destroyed = true;
        HoldDue = true;
        break;
      case CirculateNotify:
        HoldDue = true;
        break;
      case FocusOut:
        // While unmapped the window loses the focus by the server's revert,
        // not to another window: no activation is due when it is back.
        if (FocusMoved(E.xfocus) && Mapped) FocusLost = true;
        break;
      case FocusIn:
        // The focus is back after another window had it: activated again.
        if (FocusMoved(E.xfocus) && FocusLost && Activated) {
          FocusLost = false;
          Form.FormActivate();
          Form.FormPaint();
        }
        break;
      case Expose:
        if (E.xexpose.count == 0) Form.FormPaint();
        break;
      case VisibilityNotify:
        // Wholly covered, nothing the saver draws would show: no frames
        // until some of it is seen again.
        Form.ObscuredChanged(E.xvisibility.state == VisibilityFullyObscured);
        // Something was mapped above the saver: come back on top.
        if (E.xvisibility.state != VisibilityUnobscured) HoldDue = true;
        break;
      case KeyPress: {
        char Text[16];
        KeySym Sym;
        if (XLookupString(&E.xkey, Text, sizeof Text, &Sym, nullptr) > 0) Form.FormKeyPress();
        break;
      }
      case MotionNotify:
        Form.FormMouseMove(E.xmotion.x_root, E.xmotion.y_root);
        break;
      case ButtonPress:
        // Any button; the wheels are buttons 4 to 7.
        Form.FormMouseDown();
        break;
      default:
        break;
    }
  }

  // Whether a focus event tells of the focus itself moving to or from the
  // window. Grabs taken and let go (NotifyGrab, NotifyUngrab) move no focus,
  // and NotifyPointer events only say that the pointer is in the window
  // while the focus is on the root.
  static bool FocusMoved(const XFocusChangeEvent& E) {
    return (E.mode == NotifyNormal || E.mode == NotifyWhileGrabbed) && E.detail != NotifyPointer;
  }

  // The pointer is blank over the saver while the cursor count is below
  // zero. The input follows each change of the count: a lowering takes the
  // focus, the keyboard and the pointer, a raising (the password check's)
  // lets them go, so that a password dialog gets them even when repeated
  // activations have pushed the count so far down that it stays below zero.
  void CursorCountChanged(int Count) {
    WantInput = Count < LastCount;
    LastCount = Count;
    ApplyInput();
  }

  void ApplyInput() {
    if (LastCount < 0) {
      XDefineCursor(D, Win, BlankCursor);
    } else {
      XUndefineCursor(D, Win);
    }
    // Taking the input back, the window also comes back on top of whatever
    // was raised above it meanwhile (a dialog, another client's lowering).
    if (WantInput) {
      Hold();
    } else {
      Release();
    }
    XFlush(D);
  }

  // Makes the window, unmapped, over Cover: override-redirect, black, called
  // "Balls", its events asked for on both connections.
  void MakeWindow() {
    XSetWindowAttributes A{};
    A.override_redirect = True;
    A.background_pixel = BlackPixel(D, Screen);
    A.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | PointerMotionMask |
                   StructureNotifyMask | VisibilityChangeMask | FocusChangeMask;
    Win = XCreateWindow(D, Root, Cover.Left, Cover.Top, WidthOf(Cover), HeightOf(Cover), 0,
                        CopyFromParent, InputOutput, CopyFromParent,
                        CWOverrideRedirect | CWBackPixel | CWEventMask, &A);
    XStoreName(D, Win, "Balls");
    XClassHint Class{const_cast<char*>("kestrino"), const_cast<char*>("Kestrino")};
    XSetClassHint(D, Win, &Class);
    Placed = Cover;
    Parent = Root;
    Mapped = false;
    if (Sentry != nullptr) {
      XSync(D, False);  // the window exists on the server before the sentry names it
      XSelectInput(Sentry, Win, StructureNotifyMask | VisibilityChangeMask);
      XFlush(Sentry);
    }
  }

  // Puts the window back where another client may have taken it from: a
  // child of the root, mapped, over the whole root, on top, with the focus,
  // the keyboard and the pointer. Each step is taken only when it is
  // needed, so that the events our own requests cause (a ConfigureNotify
  // for the raise, a MapNotify) find nothing to do and end there. While a
  // password dialog holds the input the window neither rises above it nor
  // takes the input, but it is mapped and placed all the same.
  void Hold() {
    HoldDue = false;
    RaiseDeferred = false;  // Rise says again if it still waits
    if (Activated && Destroyed) {
      // Destroyed by another client: a new window in its place, for which
      // the form makes its picture and scenes anew (Remade).
      Destroyed = false;
      Remade = true;
      MakeWindow();
      HasKeyboard = HasPointer = false;
      if (LastCount < 0) XDefineCursor(D, Win, BlankCursor);
    }
    if (Activated) {
      if (Parent != Root) {
        // Reparenting a mapped window unmaps it; the remap follows below.
        XReparentWindow(D, Win, Root, Cover.Left, Cover.Top);
        Parent = Root;
        Mapped = false;
        HasKeyboard = HasPointer = false;
      }
      if (!Mapped) {
        if (WantInput) {
          XMapRaised(D, Win);
        } else {
          XMapWindow(D, Win);
        }
      }
      if (Placed != Cover) {
        XMoveResizeWindow(D, Win, Cover.Left, Cover.Top, WidthOf(Cover), HeightOf(Cover));
        Placed = Cover;
      }
      if (WantInput && Mapped) Rise();
    }
    if (WantInput && !(HasKeyboard && HasPointer)) TakeInput();
    XFlush(D);
  }

  // Raises the window when another lies above it, as often as
  // MaxRaisesPerFrame lets: past that, once the frame's time is over.
  void Rise() {
    const TTimePoint Now = TSteadyClock::now();
    if (Now >= RaisesSince + FrameInterval) {
      RaisesSince = Now;
      Raises = 0;
    }
    RaiseDeferred = Raises >= MaxRaisesPerFrame;
    if (RaiseDeferred || OnTop()) return;
    XRaiseWindow(D, Win);
    ++Raises;
  }

  // Whether no mapped window lies above ours among the root's children.
  bool OnTop() {
    Window RootReturn = None, ParentReturn = None, *Kids = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(D, Root, &RootReturn, &ParentReturn, &Kids, &Count)) return true;
    bool Top = true;
    // The children come bottom first: those after ours are above it.
    for (unsigned I = Count; Top && I-- > 0 && Kids[I] != Win;) {
      XWindowAttributes A;
      Top = !(QueryWindow(D, Kids[I], A) && A.map_state == IsViewable);
    }
    if (Kids != nullptr) XFree(Kids);
    return Top;
  }

  // The root window's rectangle, asked of the server: with Xinerama, Xlib's
  // DisplayWidth may describe the first head alone.
  TRect RootRect() {
    Window RootReturn = None;
    int X = 0, Y = 0;
    unsigned W = 0, H = 0, Border = 0, Depth = 0;
    XGetGeometry(D, Root, &RootReturn, &X, &Y, &W, &H, &Border, &Depth);
    return {0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H)};
  }

  static unsigned WidthOf(const TRect& R) {
    return static_cast<unsigned>(std::max(R.Right - R.Left, 1));
  }
  static unsigned HeightOf(const TRect& R) {
    return static_cast<unsigned>(std::max(R.Bottom - R.Top, 1));
  }

  // Lets go of the keyboard and the pointer.
  void Release() {
    XUngrabKeyboard(D, CurrentTime);
    XUngrabPointer(D, CurrentTime);
    HasKeyboard = HasPointer = false;
    XFlush(D);
  }

  // Takes the input focus and grabs what is not grabbed yet. Another program
  // (a menu, a locker) may hold the keyboard or the pointer; then the saver
  // says once that it waits, and the ticks try again.
  void TakeInput() {
    {
      TX11ErrorTrap Trap(D);
      XSetInputFocus(D, Win, RevertToPointerRoot, CurrentTime);
    }
    if (!HasKeyboard) {
      HasKeyboard =
          XGrabKeyboard(D, Win, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    if (!HasPointer) {
      HasPointer = XGrabPointer(D, Win, True, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                                GrabModeAsync, None, LastCount < 0 ? BlankCursor : None,
                                CurrentTime) == GrabSuccess;
    }
    if (HasKeyboard && HasPointer) {
      ToldWaiting = false;
    } else if (!ToldWaiting) {
      ToldWaiting = true;
      std::fprintf(stderr, "kestrino: another program holds the %s; waiting for it\n",
                   !HasKeyboard && !HasPointer ? "keyboard and the pointer"
                   : !HasKeyboard              ? "keyboard"
                                               : "pointer");
    }
  }

  Display* D;
  TPosixServices& Os;
  const bool ShowFps;
  TRect CaptionCorner;  // the primary monitor, in the window's coordinates
  const int Screen;
  const Window Root;
  TX11MonitorWatch MonitorWatch;
  TX11DisplayPower Power;
  // When the monitors, changed, are read again; nothing while unchanged.
  std::optional<TTimePoint> MonitorsSettled;
  Window Win = None;
  Display* Sentry = nullptr;  // the second connection, watching Win and the root
  bool SentryWoke = false;    // the last wait ended with something from it
  // The rectangle the window must cover (the root's), and the window's own
  // rectangle and parent as the server last told them (or as last asked).
  TRect Cover, Placed;
  Window Parent = Root;
  Cursor BlankCursor = None;
  std::unique_ptr<TX11Picture> Picture;
  TFrameMeter Meter;
  bool Running = true;
  bool Activated = false;  // shown, and the scene built
  bool Mapped = false;     // as the server last told
  bool Destroyed = false;  // by another client: Hold makes it anew
  bool Remade = false;     // made anew: the form's picture and scenes follow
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
  bool ToldWaiting = false;                      // said that another program holds them
};

}  // namespace

bool TX11PreviewHost::Exists(TWindowHandle Window) {
  XWindowAttributes A;
  return !Destroyed && QueryWindow(D, Window, A);
}

void TX11PreviewHost::Watch(Window W) {
  if (W == Watched) return;
  Watched = W;
  // Structure events only: they tell of unmapping and destruction, and any
  // number of clients may ask for them.
  TX11ErrorTrap Trap(D);
  XSelectInput(D, W, StructureNotifyMask);
}

bool TX11PreviewHost::IsVisible(TWindowHandle Window) {
  Watch(Window);
  XWindowAttributes A;
  LastVisible = !Destroyed && QueryWindow(D, Window, A) && A.map_state == IsViewable;
  return LastVisible;
}

TRect TX11PreviewHost::WindowRect(TWindowHandle W) {
  XWindowAttributes A;
  if (!QueryWindow(D, W, A)) return {};
  int X = 0, Y = 0;
  Window Child;
  TX11ErrorTrap Trap(D);
  XTranslateCoordinates(D, W, A.root, 0, 0, &X, &Y, &Child);
  return {X, Y, X + A.width, Y + A.height};
}

void TX11PreviewHost::CopyToWindow(TWindowHandle W, const TBitmap& Display, const TRect& Rect) {
  if (!Picture) {
    XWindowAttributes A;
    if (!QueryWindow(D, W, A)) return;
    Picture = std::make_unique<TX11Picture>(D, W, A.visual, A.depth, Rect.Right - Rect.Left,
                                            Rect.Bottom - Rect.Top);
  }
  // The window may be gone by now; that shows in the next visibility test.
  TX11ErrorTrap Trap(D);
  Picture->Put(Display, Rect);
}

void TX11PreviewHost::ProcessMessages() {
  // While the window is hidden there is nothing to draw: wait a little for
  // its events instead of spinning.
  if (!LastVisible) WaitForEvents(D, std::chrono::milliseconds(20));
  while (XPending(D) > 0) {
    XEvent E;
    XNextEvent(D, &E);
    if (E.type == DestroyNotify && E.xdestroywindow.window == Watched) Destroyed = true;
  }
}

void TX11PreviewHost::WaitUntil(TTimePoint Deadline) {
  for (;;) {
    ProcessMessages();
    const TTimePoint Now = TSteadyClock::now();
    if (Now >= Deadline) return;
    WaitForEvents(D, Deadline - Now);
  }
}

TX11FrontEnd::~TX11FrontEnd() {
  Preview.reset();
  if (D != nullptr) XCloseDisplay(D);
}

bool TX11FrontEnd::OpenDisplay() {
  if (D != nullptr) return true;
  D = XOpenDisplay(nullptr);
  // Said on stderr only: there is no display to show a box on, or none that
  // the saver can draw on.
  if (D == nullptr) {
    const char* Name = std::getenv("DISPLAY");
    std::fprintf(stderr, "kestrino: cannot open the display '%s'\n", Name ? Name : "");
    return false;
  }
  const int Screen = DefaultScreen(D);
  if (const std::optional<std::string> Why =
          CannotDrawOn(DefaultVisual(D, Screen), DefaultDepth(D, Screen))) {
    std::fprintf(stderr, "kestrino: %s\n", Why->c_str());
    XCloseDisplay(D);
    D = nullptr;
    return false;
  }
  InstallX11ErrorHandler();
  return true;
}

void TX11FrontEnd::RunSettingsDialog(TSaverGlobals&) { RunFltkSettingsDialog(Os.SettingsFile()); }

void TX11FrontEnd::RunSaverWindow(TSaverGlobals& G) {
  if (!OpenDisplay()) return;
  TX11SaverWindow Window(D, Os, ShowFps);
  Window.Run(G);
}

TPreviewHost& TX11FrontEnd::PreviewHost() {
  if (!Preview) {
    // main has connected before choosing the preview; this is a last guard.
    if (!OpenDisplay()) std::exit(1);
    Preview = std::make_unique<TX11PreviewHost>(D);
  }
  return *Preview;
}

void TX11FrontEnd::ReportError(const std::string& Message) { ReportInBox(Message); }

}  // namespace Kestrino
