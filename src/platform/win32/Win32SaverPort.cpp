#include "platform/win32/Win32SaverPort.h"

#include <windowsx.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/DibPicture.h"
#include "platform/win32/MessagePump.h"
#include "platform/win32/Win32Window.h"

namespace Kestrino {
namespace {

constexpr const char* SaverClassName = "KestrinoSaver";

// The saver's window while it exists: the owner of the fault boxes. Faults
// are reported on the window's thread only (the scenes' worker threads hand
// theirs over), so this is read and written on that one thread.
HWND FaultBoxOwner = nullptr;

// Tells a window when the display goes off and on again, through the
// console display's power setting (DisplayPowerSetting). The functions are
// looked up at run time: Windows before Vista has none, and the saver must
// start there too. Where the registration fails, or is a stub that never
// notifies (as under Wine), the display simply counts as always on.
class TDisplayPowerNotification {
 public:
  explicit TDisplayPowerNotification(HWND Wnd) {
    const HMODULE User = GetModuleHandleA("user32.dll");
    if (User == nullptr) return;
    const auto Register = reinterpret_cast<HANDLE(WINAPI*)(HANDLE, LPCGUID, DWORD)>(
        reinterpret_cast<void*>(GetProcAddress(User, "RegisterPowerSettingNotification")));
    Unregister = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(
        reinterpret_cast<void*>(GetProcAddress(User, "UnregisterPowerSettingNotification")));
    if (Register != nullptr && Unregister != nullptr) {
      Handle = Register(Wnd, &DisplayPowerSetting, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
  }
  ~TDisplayPowerNotification() {
    if (Handle != nullptr) Unregister(Handle);
  }
  TDisplayPowerNotification(const TDisplayPowerNotification&) = delete;
  TDisplayPowerNotification& operator=(const TDisplayPowerNotification&) = delete;

 private:
  BOOL(WINAPI* Unregister)(HANDLE) = nullptr;
  HANDLE Handle = nullptr;
};

// The display's state in a WM_POWERBROADCAST's PBT_POWERSETTINGCHANGE
// (L points at the setting and its data), or nothing when the message
// says nothing of it.
std::optional<bool> DisplayOnIn(WPARAM W, LPARAM L) {
  if (W != PBT_POWERSETTINGCHANGE || L == 0) return std::nullopt;
  const auto& Setting = *reinterpret_cast<const POWERBROADCAST_SETTING*>(L);
  if (!IsEqualGUID(Setting.PowerSetting, DisplayPowerSetting) ||
      Setting.DataLength < sizeof(DWORD)) {
    return std::nullopt;
  }
  DWORD State = 0;
  std::memcpy(&State, Setting.Data, sizeof State);  // the data need not be aligned
  return State != dpOff;                            // dimmed is still showing
}

// The full-screen saver's window, captioned "Balls". Its procedure only
// notes each message as an event for the run loop, which the wait hands
// out: a message box's own message loop (a fault's, the password dialog's)
// dispatches messages to it while the loop is inside a handler, and they
// wait for the loop instead of running a handler inside another.
class TWin32SaverPort : public TSaverPort, private TWin32Window {
 public:
  TWin32SaverPort(HINSTANCE AInstance, TOsServices& AOs) : Instance(AInstance), Os(AOs) {}
  ~TWin32SaverPort() override {
    // Destroyed while this object still hears it: WM_DESTROY lets go of
    // what the window holds.
    if (Wnd != nullptr) DestroyWindow(Wnd);
  }

  // Creates the window over the virtual screen, which holds every monitor;
  // its pointer positions are made virtual-screen ones from the first
  // message on. False when it cannot be made.
  bool Create() {
    const int X = GetSystemMetrics(SM_XVIRTUALSCREEN), Y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    Origin = {X, Y, X + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              Y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return TWin32Window::Create(Instance, SaverClassName, WS_EX_TOPMOST, "Balls", WS_POPUP, X, Y,
                                Origin.Right - X, Origin.Bottom - Y);
  }

  TWindowHandle Handle() override { return reinterpret_cast<TWindowHandle>(Wnd); }

  TMonitorList Monitors() override {
    TMonitorList List = DisplayMonitors();
    if (List.empty()) {
      List.push_back({{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, true});
    }
    return List;
  }

  std::optional<TPoint> Pointer() override {
    POINT P{};
    if (!GetCursorPos(&P)) return std::nullopt;
    return TPoint{P.x, P.y};
  }

  TBitmapView MakePicture(int32_t Width, int32_t Height) override {
    Plain = false;
    return RemakePicture(Picture, Width, Height);
  }

  void CoverScreen(const TRect& Screen) override {
    Origin = Screen;
    SetWindowPos(Wnd, HWND_TOPMOST, Screen.Left, Screen.Top, Screen.Right - Screen.Left,
                 Screen.Bottom - Screen.Top, SWP_NOACTIVATE);
  }

  // The caption is never asked for: the saver on Windows has no -fps.
  void Present(const std::vector<TRect>& Parts, const std::string&) override {
    if (!Picture) return;
    const HDC Dc = GetDC(Wnd);
    Picture->Put(Dc, Parts);
    ReleaseDC(Wnd, Dc);
  }

  void CoverPlainly(const TRect& Screen, const std::string& Why, bool Tell) override {
    // No picture: the window paints itself black, now and whenever it
    // must be drawn again.
    Picture.reset();
    Plain = true;
    CoverScreen(Screen);
    InvalidateRect(Wnd, nullptr, FALSE);
    if (Tell) Os.WarnLine("kestrino: " + Why);
  }

  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override {
    if (!Shown) {
      // Showing the window activates it (Activated) and paints it (Expose).
      Shown = true;
      ShowWindow(Wnd, SW_SHOW);
      UpdateWindow(Wnd);
    }
    for (;;) {
      if (!DispatchMessages()) Queue.emplace_back(TSaverEventKind::Close);
      if (!Queue.empty() || TSteadyClock::now() >= Deadline) break;
      WaitForMessages(Deadline);
    }
    Events.insert(Events.end(), Queue.begin(), Queue.end());
    Queue.clear();
  }

 private:
  std::optional<LRESULT> Handle(UINT Message, WPARAM W, LPARAM L) override {
    switch (Message) {
      case WM_CREATE:
        FaultBoxOwner = Wnd;
        PowerNotification = std::make_unique<TDisplayPowerNotification>(Wnd);
        return 0;
      case WM_ACTIVATE:
        // Every activation, the first showing included, covers the screen,
        // hides the cursor and builds the scene afresh.
        if (LOWORD(W) != WA_INACTIVE) Note(TSaverEventKind::Activated);
        return {};
      case WM_DISPLAYCHANGE:
        // Windows tells of a new layout once it is in place, not in steps:
        // the picture and the scenes are made for it at once.
        Note(TSaverEventKind::Resize);
        return 0;
      case WM_POWERBROADCAST:
        if (const std::optional<bool> On = DisplayOnIn(W, L)) {
          Note(TSaverEventKind::DisplayPower, *On);
        }
        return TRUE;
      case WM_ERASEBKGND:
        // Nothing is painted but the monitors' parts of the picture: the
        // virtual screen's corners that no monitor shows stay untouched.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT Paint;
        BeginPaint(Wnd, &Paint);
        if (Plain) {
          FillRect(Paint.hdc, &Paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        EndPaint(Wnd, &Paint);
        Note(TSaverEventKind::Paint);
        return 0;
      }
      case WM_CHAR:
        // Only keys that produce a character come as WM_CHAR.
        Note(TSaverEventKind::Key, true);
        return 0;
      case WM_MOUSEMOVE:
        // Client coordinates, signed, made virtual-screen ones.
        Note(TSaverEventKind::Motion, false,
             {GET_X_LPARAM(L) + Origin.Left, GET_Y_LPARAM(L) + Origin.Top});
        return 0;
      // Any button, and either wheel, ends the saver as a key does.
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_MOUSEWHEEL:
      case WM_MOUSEHWHEEL:
        Note(TSaverEventKind::Button);
        return 0;
      case WM_XBUTTONDOWN:
        Note(TSaverEventKind::Button);
        return TRUE;
      case WM_CLOSE:
        // A request to close (Alt+F4, a task list's End task) is input like
        // a key: it ends the saver only through the password check. The
        // window stays until the loop ends.
        Note(TSaverEventKind::Key, true);
        return 0;
      case WM_DESTROY:
        if (FaultBoxOwner == Wnd) FaultBoxOwner = nullptr;
        PowerNotification.reset();
        Note(TSaverEventKind::Close);
        return 0;
      default:
        return {};
    }
  }

  void Note(TSaverEventKind Kind, bool Flag = false, TPoint At = {}) {
    Queue.emplace_back(Kind, Flag, At);
  }

  HINSTANCE Instance;
  TOsServices& Os;
  std::unique_ptr<TDibPicture> Picture;
  TRect Origin;  // the virtual screen's rectangle the window covers
  std::unique_ptr<TDisplayPowerNotification> PowerNotification;
  // The events noted since the last wait handed them out. Apart from the
  // loop's own vector: a message box's loop may add to this one while the
  // run loop goes through those.
  std::vector<TSaverEvent> Queue;
  bool Shown = false;
  bool Plain = false;  // covered plainly: no picture, black
};

}  // namespace

TMonitorList DisplayMonitors() {
  TMonitorList List;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR Monitor, HDC, LPRECT, LPARAM Data) -> BOOL {
        MONITORINFO Info{};
        Info.cbSize = sizeof Info;
        if (GetMonitorInfoA(Monitor, &Info)) {
          const RECT& R = Info.rcMonitor;
          reinterpret_cast<TMonitorList*>(Data)->push_back(
              {{R.left, R.top, R.right, R.bottom}, (Info.dwFlags & MONITORINFOF_PRIMARY) != 0});
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&List));
  return List;
}

std::unique_ptr<TSaverPort> MakeSaverPort(HINSTANCE Instance, TOsServices& Os) {
  auto Port = std::make_unique<TWin32SaverPort>(Instance, Os);
  if (!Port->Create()) return nullptr;
  return Port;
}

HWND SaverWindow() { return FaultBoxOwner; }

}  // namespace Kestrino
