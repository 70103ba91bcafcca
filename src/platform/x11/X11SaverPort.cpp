#include "platform/x11/X11SaverPort.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>

#include "platform/x11/FaultBox.h"

namespace Kestrino {
namespace {

// How often the window rises above other windows within one frame's time
// at the most. Another window that, like ours, rises whenever it is
// covered (a second locker) would otherwise keep both raising each other as
// fast as the server lets them; past this the saver rises once a frame.
constexpr int MaxRaisesPerFrame = 8;

// Whether a focus event tells of the focus itself moving to or from the
// window. Grabs taken and let go (NotifyGrab, NotifyUngrab) move no focus,
// and NotifyPointer events only say that the pointer is in the window
// while the focus is on the root.
bool FocusMoved(const XFocusChangeEvent& E) {
  return (E.mode == NotifyNormal || E.mode == NotifyWhileGrabbed) && E.detail != NotifyPointer;
}

unsigned WidthOf(const TRect& R) { return static_cast<unsigned>(std::max(R.Right - R.Left, 1)); }
unsigned HeightOf(const TRect& R) { return static_cast<unsigned>(std::max(R.Bottom - R.Top, 1)); }

}  // namespace

TX11SaverPort::TX11SaverPort(Display* ADisplay, TPosixServices& AOs)
    : D(ADisplay),
      Os(AOs),
      Screen(DefaultScreen(ADisplay)),
      Root(RootWindow(ADisplay, Screen)),
      MonitorWatch(ADisplay, Screen),
      Power(ADisplay) {
  Cover = RootRect();
  // Without the sentry (a server that takes no more connections) the
  // window is still held, at the next wait.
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
      XUndefineCursor(D, Win);
      Release();
    } else {
      ApplyInput();
    }
  });
}

TX11SaverPort::~TX11SaverPort() {
  Release();
  SetModalGuard(nullptr);
  Os.CursorCountChanged = nullptr;
  Picture.reset();
  XFreeCursor(D, BlankCursor);
  if (Sentry != nullptr) XCloseDisplay(Sentry);
  XDestroyWindow(D, Win);
  XSync(D, False);
}

std::optional<TPoint> TX11SaverPort::Pointer() {
  Window RootReturn, Child;
  int RootX = 0, RootY = 0, WinX, WinY;
  unsigned Mask;
  XQueryPointer(D, Root, &RootReturn, &Child, &RootX, &RootY, &WinX, &WinY, &Mask);
  return TPoint{RootX, RootY};
}

TBitmapView TX11SaverPort::MakePicture(int32_t Width, int32_t Height) {
  Picture.reset();
  // A new layout: what the old one showed goes, so that where no monitor
  // is now, the window is black (its background) rather than stale.
  XClearWindow(D, Win);
  // Its memory may not be had (a huge layout, a server that refuses the
  // shared memory and no memory of our own): the picture is then empty,
  // and the window is covered plainly, saying why.
  Picture = std::make_unique<TX11Picture>(D, Win, DefaultVisual(D, Screen), DefaultDepth(D, Screen),
                                          Width, Height, true);
  if (!Picture->Made()) {
    Picture.reset();
    return {};
  }
  return Picture->View();
}

void TX11SaverPort::CoverScreen(const TRect& ScreenRect) {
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

void TX11SaverPort::Present(const std::vector<TRect>& Parts, const std::string& Caption) {
  if (!Picture) return;
  Picture->Put(Parts);
  // On the primary monitor: the window's own corner may be on none.
  if (!Caption.empty()) Picture->DrawCaption(Caption, CaptionCorner.Left, CaptionCorner.Top);
}

void TX11SaverPort::CoverPlainly(const TRect&, const std::string& Why, bool Tell) {
  // The picture, if any, goes with the scenes; the window's own background
  // is black, and it covers the root.
  Picture.reset();
  XClearWindow(D, Win);
  XFlush(D);
  if (Tell) std::fprintf(stderr, "kestrino: %s\n", Why.c_str());
}

void TX11SaverPort::WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) {
  if (!Shown) {
    Shown = true;
    XMapRaised(D, Win);
  }
  for (;;) {
    ReadEvents(Events);
    const TTimePoint Now = TSteadyClock::now();
    // Once for all the events just read: a burst of them (a move and a
    // restack, say) is answered by one look at the window.
    if (HoldDue || (RaiseDeferred && Now >= RaisesSince + FrameInterval)) Hold();
    if (Remade) {
      // The old window's picture goes with the scenes drawing into it.
      Remade = false;
      Events.push_back({TSaverEventKind::Resize});
    }
    if (Power.Check(Now)) Events.push_back({TSaverEventKind::DisplayPower, Power.On()});
    // Another program may have held the keyboard or the pointer when the
    // saver wanted them: try again, once a frame's time, until they are ours.
    if (WantInput && !(HasKeyboard && HasPointer) && Now >= InputTried + FrameInterval) {
      TakeInput();
      XFlush(D);
    }
    if (!Events.empty() || Now >= Deadline) return;
    const TTimePoint Wake =
        std::min({Deadline, Power.NextCheck(),
                  RaiseDeferred ? RaisesSince + FrameInterval : TTimePoint::max()});
    // The server tells that it has read a frame's picture a moment after
    // the frame, by an event; waking for it would cost a wake-up a frame.
    // Until it is read in, the events wait for the deadline (the next
    // frame's: a key or a move of the pointer is answered within a frame).
    // Without a deadline they are watched for, and the event comes in too.
    const bool Watch = !(Picture && Picture->Reading()) || Deadline == TTimePoint::max();
    SentryWoke = WaitForEvents(D, Wake - Now, Watch, Sentry);
  }
}

void TX11SaverPort::ReadEvents(std::vector<TSaverEvent>& Events) {
  if (SentryWoke) {
    // The window or the root changed: their events on our own connection
    // are read in now, not at the next deadline.
    SentryWoke = false;
    while (XPending(Sentry) > 0) {
      XEvent E;
      XNextEvent(Sentry, &E);
    }
    XSync(D, False);
  }
  while (XPending(D) > 0) {
    XEvent E;
    XNextEvent(D, &E);
    if (MonitorWatch.Changed(E)) {
      Events.push_back({TSaverEventKind::MonitorsChanged});
      // A larger root shows at once, around the window: it grows with it
      // now, not when the monitors have settled.
      Cover = RootRect();
      HoldDue = true;
    } else {
      Translate(E, Events);
    }
  }
}

void TX11SaverPort::Translate(XEvent& E, std::vector<TSaverEvent>& Events) {
  switch (E.type) {
    case MapNotify:
      if (E.xany.window != Win) break;
      Mapped = true;
      // The window is shown: its first activation, which builds the scenes.
      // Shown again after another client unmapped it, it goes on with the
      // scenes it has; the server asks for the repaint.
      if (!Activated) {
        Activated = true;
        Events.push_back({TSaverEventKind::Activated});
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
        Events.push_back({TSaverEventKind::Activated});
      }
      break;
    case Expose:
      if (E.xexpose.count == 0) Events.push_back({TSaverEventKind::Paint});
      break;
    case VisibilityNotify:
      // Wholly covered, nothing the saver draws would show: no frames
      // until some of it is seen again.
      Events.push_back({TSaverEventKind::Obscured, E.xvisibility.state == VisibilityFullyObscured});
      // Something was mapped above the saver: come back on top.
      if (E.xvisibility.state != VisibilityUnobscured) HoldDue = true;
      break;
    case KeyPress: {
      char Text[16];
      KeySym Sym;
      Events.push_back(
          {TSaverEventKind::Key, XLookupString(&E.xkey, Text, sizeof Text, &Sym, nullptr) > 0});
      break;
    }
    case MotionNotify:
      Events.push_back({TSaverEventKind::Motion, false, {E.xmotion.x_root, E.xmotion.y_root}});
      break;
    case ButtonPress:
      // Any button; the wheels are buttons 4 to 7.
      Events.push_back({TSaverEventKind::Button});
      break;
    default:
      break;
  }
}

// The pointer is blank over the saver while the cursor count is below
// zero. The input follows each change of the count: a lowering takes the
// focus, the keyboard and the pointer, a raising (the password check's)
// lets them go, so that a password dialog gets them even when repeated
// activations have pushed the count so far down that it stays below zero.
void TX11SaverPort::CursorCountChanged(int Count) {
  WantInput = Count < LastCount;
  LastCount = Count;
  ApplyInput();
}

void TX11SaverPort::ApplyInput() {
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
void TX11SaverPort::MakeWindow() {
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
void TX11SaverPort::Hold() {
  HoldDue = false;
  RaiseDeferred = false;  // Rise says again if it still waits
  if (Activated && Destroyed) {
    // Destroyed by another client: a new window in its place, for which
    // the picture and the scenes are made anew (Remade).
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
void TX11SaverPort::Rise() {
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
bool TX11SaverPort::OnTop() {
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
TRect TX11SaverPort::RootRect() {
  Window RootReturn = None;
  int X = 0, Y = 0;
  unsigned W = 0, H = 0, Border = 0, Depth = 0;
  XGetGeometry(D, Root, &RootReturn, &X, &Y, &W, &H, &Border, &Depth);
  return {0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H)};
}

// Lets go of the keyboard and the pointer.
void TX11SaverPort::Release() {
  XUngrabKeyboard(D, CurrentTime);
  XUngrabPointer(D, CurrentTime);
  HasKeyboard = HasPointer = false;
  XFlush(D);
}

// Takes the input focus and grabs what is not grabbed yet. Another program
// (a menu, a locker) may hold the keyboard or the pointer; then the saver
// says once that it waits, and the waits try again.
void TX11SaverPort::TakeInput() {
  InputTried = TSteadyClock::now();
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

}  // namespace Kestrino
