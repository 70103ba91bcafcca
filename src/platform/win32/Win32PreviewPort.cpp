#include "platform/win32/Win32PreviewPort.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/DibPicture.h"
#include "platform/win32/MessagePump.h"

namespace Kestrino {
namespace {

// How often the host's window is looked at while nothing else wakes the
// wait: its showing, hiding and end send no message to this process.
constexpr std::chrono::milliseconds WatchInterval{20};

class TWin32PreviewPort : public TSaverPort {
 public:
  explicit TWin32PreviewPort(HWND AWindow) : Window(AWindow) {}
  ~TWin32PreviewPort() override {
    if (Dc != nullptr) ReleaseDC(Window, Dc);
  }
  TWin32PreviewPort(const TWin32PreviewPort&) = delete;
  TWin32PreviewPort& operator=(const TWin32PreviewPort&) = delete;

  TWindowHandle Handle() override { return reinterpret_cast<TWindowHandle>(Window); }

  // The window's rectangle on the screen (Right and Bottom exclusive).
  TMonitorList Monitors() override {
    RECT R{};
    GetWindowRect(Window, &R);
    return {{{R.left, R.top, R.right, R.bottom}, true}};
  }

  // The preview takes no input.
  std::optional<TPoint> Pointer() override { return std::nullopt; }

  TBitmapView MakePicture(int32_t Width, int32_t Height) override {
    return RemakePicture(Picture, Width, Height);
  }

  // The window is the host's, where it has put it.
  void CoverScreen(const TRect&) override {}

  // A plain copy of the window's extent, through one device context of the
  // window held from the first frame on.
  void Present(const std::vector<TRect>& Parts, const std::string&) override {
    if (!Picture) return;
    if (Dc == nullptr) Dc = GetDC(Window);
    if (Dc == nullptr) return;
    Picture->Put(Dc, Parts);
  }

  // Nothing is drawn over the host's window.
  void CoverPlainly(const TRect&, const std::string&, bool) override { Picture.reset(); }

  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override {
    const size_t Before = Events.size();
    for (;;) {
      if (!DispatchMessages()) Events.emplace_back(TSaverEventKind::Close);
      Watch(Events);
      const TTimePoint Now = TSteadyClock::now();
      if (Events.size() > Before || Now >= Deadline) return;
      // Once shown, the window is looked at again before each frame; until
      // then, and when no frame is due, every WatchInterval.
      WaitForMessages(Shown && Deadline != TTimePoint::max()
                          ? Deadline
                          : std::min(Deadline, Now + WatchInterval));
    }
  }

 private:
  // Notes the window's showing (Activated) and its end (Close): hidden
  // after it was shown, or no longer a window.
  void Watch(std::vector<TSaverEvent>& Events) {
    if (Ended) return;
    if (IsWindow(Window) == FALSE) {
      Ended = true;
    } else if (IsWindowVisible(Window) != FALSE) {
      if (!Shown) Events.emplace_back(TSaverEventKind::Activated);
      Shown = true;
    } else {
      Ended = Shown;
    }
    if (Ended) Events.emplace_back(TSaverEventKind::Close);
  }

  HWND Window;
  HDC Dc = nullptr;
  std::unique_ptr<TDibPicture> Picture;
  bool Shown = false;
  bool Ended = false;
};

}  // namespace

std::unique_ptr<TSaverPort> MakePreviewPort(HWND Window) {
  if (IsWindow(Window) == FALSE) return nullptr;
  return std::make_unique<TWin32PreviewPort>(Window);
}

}  // namespace Kestrino
