#include "platform/x11/X11Picture.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace Kestrino {
namespace {

// The trap in force: errors go to its code instead of stderr. -1 when none.
int TrappedError = -1;

// The window whose end is no error (QuietWhenGone), and whether it came.
Window QuietWindow = None;
bool QuietWindowGone = false;

int HandleXError(Display* D, XErrorEvent* E) {
  if (TrappedError >= 0) {
    if (TrappedError == Success) TrappedError = E->error_code;
    return 0;
  }
  if (QuietWindow != None && E->resourceid == QuietWindow &&
      (E->error_code == BadWindow || E->error_code == BadDrawable)) {
    QuietWindowGone = true;
    return 0;
  }
  char Text[160] = "";
  XGetErrorText(D, E->error_code, Text, sizeof Text);
  std::fprintf(stderr, "kestrino: X error: %s (request %d)\n", Text, E->request_code);
  return 0;
}

// The position of the top bit of Mask, and how many bits it has.
void ChannelOf(unsigned long Mask, int& Shift, int& Bits) {
  // The red mask 0xF800 of a 16-bit display gives Bits 5 and Shift 15; an empty mask gives 0 and
  // 0.
  Bits = std::popcount(Mask);
  Shift = Mask == 0 ? 0 : static_cast<int>(std::bit_width(Mask)) - 1;
}

constexpr int NativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

}  // namespace

TX11ErrorTrap::TX11ErrorTrap(Display* ADisplay) : D(ADisplay), Saved(TrappedError) {
  XSync(D, False);
  TrappedError = Success;
}

TX11ErrorTrap::~TX11ErrorTrap() {
  // Late errors of the trapped requests are drawn in before the outer trap's code comes back, so
  // they are not passed on to it.
  XSync(D, False);
  TrappedError = Saved;
}

int TX11ErrorTrap::Sync() {
  XSync(D, False);
  return TrappedError;
}

Display* OpenDisplaySaying() {
  Display* D = XOpenDisplay(nullptr);
  if (D == nullptr) {
    const char* Name = std::getenv("DISPLAY");
    std::fprintf(stderr, "kestrino: cannot open the display '%s'\n", Name ? Name : "");
  }
  return D;
}

void InstallX11ErrorHandler() { XSetErrorHandler(HandleXError); }

void QuietWhenGone(Window W) {
  QuietWindow = W;
  QuietWindowGone = false;
}

bool WindowGone() { return QuietWindowGone; }

bool WaitForEvents(Display* D, std::chrono::steady_clock::duration Timeout, bool WatchConnection,
                   Display* Also) {
  // What Also has queued already is looked at without reading: what it has
  // unread makes the poll return at once.
  if (Also != nullptr && XEventsQueued(Also, QueuedAlready) > 0) return true;
  if (WatchConnection && XPending(D) > 0) return false;
  const auto Ms = std::chrono::ceil<std::chrono::milliseconds>(Timeout).count();
  pollfd Fds[2];
  nfds_t Count = 0;
  if (WatchConnection) Fds[Count++] = {ConnectionNumber(D), POLLIN, 0};
  const nfds_t AlsoAt = Count;
  if (Also != nullptr) Fds[Count++] = {ConnectionNumber(Also), POLLIN, 0};
  const int Ready = poll(Count > 0 ? Fds : nullptr, Count,
                         static_cast<int>(std::clamp<decltype(Ms)>(Ms, 0, INT_MAX)));
  return Also != nullptr && Ready > 0 && (Fds[AlsoAt].revents & POLLIN) != 0;
}

bool QueryWindow(Display* D, Window W, XWindowAttributes& Attributes) {
  if (W == None) return false;
  TX11ErrorTrap Trap(D);
  const Status Ok = XGetWindowAttributes(D, W, &Attributes);
  return Trap.Sync() == Success && Ok != 0;
}

std::optional<std::string> CannotDrawOn(const Visual* V, int Depth) {
  if (V->c_class == TrueColor) return std::nullopt;
  static const char* const Names[] = {"StaticGray",  "GrayScale", "StaticColor",
                                      "PseudoColor", "TrueColor", "DirectColor"};
  const char* Name = V->c_class >= 0 && V->c_class < 6 ? Names[V->c_class] : "unknown";
  return "cannot draw on this display: its visual is " + std::string(Name) + " at depth " +
         std::to_string(Depth) + ", and the saver needs a TrueColor visual";
}

TX11Picture::TX11Picture(Display* ADisplay, Window ATarget, Visual* V, int ADepth, int32_t Width,
                         int32_t Height, bool Quiet)
    : D(ADisplay), Target(ATarget), W(std::max(Width, 1)), H(std::max(Height, 1)) {
  Gc = XCreateGC(D, Target, 0, nullptr);
  XSetGraphicsExposures(D, Gc, False);

  if (XShmQueryExtension(D)) {
    Image = XShmCreateImage(D, V, static_cast<unsigned>(ADepth), ZPixmap, nullptr, &Segment,
                            static_cast<unsigned>(W), static_cast<unsigned>(H));
    if (Image != nullptr) {
      Segment.shmid =
          shmget(IPC_PRIVATE, static_cast<size_t>(Image->bytes_per_line) * H, IPC_CREAT | 0600);
      void* Memory = Segment.shmid >= 0 ? shmat(Segment.shmid, nullptr, 0) : nullptr;
      if (Memory != nullptr && Memory != reinterpret_cast<void*>(-1)) {
        Segment.shmaddr = Image->data = static_cast<char*>(Memory);
        Segment.readOnly = False;
        TX11ErrorTrap Trap(D);
        XShmAttach(D, &Segment);
        // A server on another machine cannot reach our memory and says so.
        UsingShm = Trap.Sync() == Success;
        if (!UsingShm) shmdt(Memory);
      }
      // Marked for removal now, so that the segment goes when both sides
      // have let go of it, however this process ends.
      if (Segment.shmid >= 0) shmctl(Segment.shmid, IPC_RMID, nullptr);
      if (!UsingShm) {
        Image->data = nullptr;
        XDestroyImage(Image);
        Image = nullptr;
      }
    }
  }
  if (Image == nullptr) {
    Image = XCreateImage(D, V, static_cast<unsigned>(ADepth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(W), static_cast<unsigned>(H), 32, 0);
    if (Image != nullptr) {
      // XDestroyImage frees the data with free().
      Image->data = static_cast<char*>(std::calloc(static_cast<size_t>(Image->bytes_per_line), H));
    }
  }
  if (!Made()) {
    if (!Quiet)
      std::fprintf(stderr, "kestrino: cannot make a %dx%d picture for the window\n", W, H);
    return;
  }
  IsDirect = Image->bits_per_pixel == 32 && Image->byte_order == NativeByteOrder &&
             Image->red_mask == 0xFF0000 && Image->green_mask == 0xFF00 &&
             Image->blue_mask == 0xFF && Image->bytes_per_line % 4 == 0;
  ChannelOf(Image->red_mask, Red.Shift, Red.Bits);
  ChannelOf(Image->green_mask, Green.Shift, Green.Bits);
  ChannelOf(Image->blue_mask, Blue.Shift, Blue.Bits);
  if (IsDirect) {
    Pixels = TBitmapView(reinterpret_cast<uint32_t*>(Image->data), W, H, Image->bytes_per_line / 4);
  } else {
    Converted.SetSize(W, H);
    Pixels = Converted;
  }
}

TX11Picture::~TX11Picture() {
  if (Image != nullptr) {
    if (UsingShm) {
      // The server lets go first, and XSync waits for that before our side is unmapped. Bitmaps
      // that view the image must not be used after this.
      XShmDetach(D, &Segment);
      XSync(D, False);
      shmdt(Segment.shmaddr);
      Image->data = nullptr;
    }
    XDestroyImage(Image);
  }
  if (Gc != nullptr) XFreeGC(D, Gc);
}

void TX11Picture::Fill(const TRect& R) {
  // Some other TrueColor layout (a 16-bit display, say): each 8-bit channel
  // keeps its top bits and moves to where the visual's mask puts it.
  const auto Place = [](uint32_t Value8, const TChannel& C) -> unsigned long {
    if (C.Bits == 0) return 0;
    const unsigned long Top = C.Bits >= 8 ? Value8 << (C.Bits - 8) : Value8 >> (8 - C.Bits);
    return Top << (C.Shift + 1 - C.Bits);
  };
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
    const uint32_t* Row = Converted.Row(Y);
    for (int32_t X = R.Left; X < R.Right; ++X) {
      const uint32_t P = Row[X];
      XPutPixel(Image, X, Y,
                Place(P >> 16 & 0xFF, Red) | Place(P >> 8 & 0xFF, Green) | Place(P & 0xFF, Blue));
    }
  }
}

void TX11Picture::Put(std::span<const TRect> Rects) {
  if (!Made()) return;
  // Converted pixels are copied into the image: not while the last ones may
  // still be read.
  if (!IsDirect) AwaitRead();
  // Each rectangle is sent once the next is known, so that only the last
  // asks for the event that tells of its reading: requests run in order.
  std::optional<TRect> Held;
  const auto Send = [&](const TRect& R, bool Last) {
    const unsigned Width = static_cast<unsigned>(R.Right - R.Left);
    const unsigned Height = static_cast<unsigned>(R.Bottom - R.Top);
    if (UsingShm) {
      if (Last) LastPut = NextRequest(D);
      XShmPutImage(D, Target, Gc, Image, R.Left, R.Top, R.Left + OriginX, R.Top + OriginY, Width,
                   Height, Last);
    } else {
      XPutImage(D, Target, Gc, Image, R.Left, R.Top, R.Left + OriginX, R.Top + OriginY, Width,
                Height);
    }
  };
  for (const TRect& Rect : Rects) {
    TRect R{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, W),
            std::min(Rect.Bottom, H)};
    if (R.Right <= R.Left || R.Bottom <= R.Top) continue;
    if (!IsDirect) Fill(R);
    if (Held) Send(*Held, false);
    Held = R;
  }
  if (!Held) return;
  Send(*Held, true);
  XFlush(D);
}

bool TX11Picture::Reading() const {
  // Xlib counts the requests the server has answered for, by any reply,
  // error or event read so far; requests are run in order.
  return UsingShm && LastKnownRequestProcessed(D) < LastPut;
}

void TX11Picture::AwaitRead() {
  if (Reading()) XSync(D, False);
}

// Goes straight to the window and not into the image, so a later Put over the same place wipes it:
// call this after the frame. The box allows 6 pixels for each byte of Text and 8 more, so 8 bytes
// make it 56 wide.
void TX11Picture::DrawCaption(const std::string& Text, int32_t Left, int32_t Top) {
  if (Gc == nullptr) return;
  const int Length = static_cast<int>(Text.size());
  XSetForeground(D, Gc, 0);
  XFillRectangle(D, Target, Gc, Left, Top, static_cast<unsigned>(8 + 6 * Length), 20);
  // White in any TrueColor visual: every channel's mask set.
  XSetForeground(
      D, Gc, Image != nullptr ? Image->red_mask | Image->green_mask | Image->blue_mask : 0xFFFFFF);
  XDrawString(D, Target, Gc, Left + 4, Top + 14, Text.data(), Length);
  XFlush(D);
}

}  // namespace Kestrino
