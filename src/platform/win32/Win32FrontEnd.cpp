#include "platform/win32/Win32FrontEnd.h"

#include <windowsx.h>

#include <cstring>
#include <optional>

#include "base/Fault.h"
#include "platform/win32/MessageCaption.h"
#include "platform/win32/SettingsDialog.h"
#include "platform/win32/Win32Window.h"
#include "shell/FrameClock.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

constexpr UINT_PTR FrameTimer = 1;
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

// The full-screen saver window: a borderless topmost popup over every
// monitor, captioned "Balls", redrawn from a DIB section on every tick of a
// FrameInterval timer while the display is on. Its handlers are those of
// TForm1; this class only routes the messages.
class TWin32SaverWindow : public TSaverWindow, private TWin32Window {
 public:
  TWin32SaverWindow(HINSTANCE AInstance, TSaverGlobals& G, TOsServices& Os)
      : Instance(AInstance), Form(G, Os, *this) {}

  // Creates the window and runs the message loop until it closes.
  void Run(TSaverGlobals& G) {
    // The window's creation runs FormCreate; showing it activates it, which
    // covers the monitors and builds the scenes. It starts over the virtual
    // screen, which holds every monitor; its pointer positions are made
    // virtual-screen ones from the first message on.
    const int X = GetSystemMetrics(SM_XVIRTUALSCREEN), Y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    Origin = {X, Y, X + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              Y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (!Create(Instance, SaverClassName, WS_EX_TOPMOST, "Balls", WS_POPUP, X, Y, Origin.Right - X,
                Origin.Bottom - Y)) {
      return;
    }
    ShowWindow(Wnd, SW_SHOW);
    UpdateWindow(Wnd);
    RunMessageLoop();
    // DisplayBitmap is a view of the section, which goes with the window.
    G.DisplayBitmap = TBitmap();
  }

  TWindowHandle Handle() override { return reinterpret_cast<TWindowHandle>(Wnd); }

  TMonitorList Monitors() override {
    TMonitorList List = DisplayMonitors();
    if (List.empty()) {
      List.push_back({{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, true});
    }
    return List;
  }

  TPoint CursorPos() override {
    POINT P{};
    GetCursorPos(&P);
    return {P.x, P.y};
  }

  void CreateDisplayBitmap(TBitmap& Display, int32_t Width, int32_t Height) override {
    Display = TBitmap();
    Picture = std::make_unique<TDibPicture>(Width, Height);
    if (Picture->Valid()) {
      Picture->Attach(Display);
    } else {
      Display.SetSize(Width, Height);  // drawn, never shown: no memory for a section
    }
  }

  void CoverScreen(const TRect& Screen) override {
    Origin = Screen;
    SetWindowPos(Wnd, HWND_TOPMOST, Screen.Left, Screen.Top, Screen.Right - Screen.Left,
                 Screen.Bottom - Screen.Top, SWP_NOACTIVATE);
  }

  void Blit(const TBitmap& Display, const std::vector<TRect>& Parts) override {
    (void)Display;
    if (!Picture || !Picture->Valid()) return;
    const HDC Dc = GetDC(Wnd);
    for (const TRect& Part : Parts) Picture->Put(Dc, Part);
    ReleaseDC(Wnd, Dc);
  }

  void Close() override { DestroyWindow(Wnd); }

 private:
  std::optional<LRESULT> Handle(UINT Message, WPARAM W, LPARAM L) override {
    switch (Message) {
      case WM_CREATE:
        FaultBoxOwner = Wnd;
        Form.FormCreate();
        SetTimer(Wnd, FrameTimer, static_cast<UINT>(FrameInterval.count()), nullptr);
        PowerNotification = std::make_unique<TDisplayPowerNotification>(Wnd);
        return 0;
      case WM_ACTIVATE:
        // Every activation, the first showing included, covers the screen,
        // hides the cursor and builds the scene afresh.
        if (LOWORD(W) != WA_INACTIVE) Form.FormActivate();
        return {};
      case WM_TIMER:
        // WM_TIMER comes only when the queue is empty: a slow tick delays
        // the next one, and ticks never queue up. A fault's message box runs
        // a message loop inside the tick; the ticks it dispatches must not
        // start a frame inside the frame.
        if (W == FrameTimer && !InTick) {
          InTick = true;
          Form.Timer1Timer();
          InTick = false;
          if (MonitorsPending) MonitorsChanged();
        }
        return 0;
      case WM_DISPLAYCHANGE:
        // A frame cut short by a message box must not lose its scenes:
        // the change waits for the end of the tick.
        MonitorsPending = true;
        if (!InTick) MonitorsChanged();
        return 0;
      case WM_POWERBROADCAST:
        if (const std::optional<bool> On = DisplayOnIn(W, L)) DisplayPowerChanged(*On);
        return TRUE;
      case WM_ERASEBKGND:
        // Nothing is painted but the monitors' parts of the picture: the
        // virtual screen's corners that no monitor shows stay untouched.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT Paint;
        BeginPaint(Wnd, &Paint);
        Form.FormPaint();
        EndPaint(Wnd, &Paint);
        return 0;
      }
      case WM_CHAR:
        Form.FormKeyPress();
        return 0;
      case WM_MOUSEMOVE:
        // Client coordinates, signed, made virtual-screen ones.
        Form.FormMouseMove(GET_X_LPARAM(L) + Origin.Left, GET_Y_LPARAM(L) + Origin.Top);
        return 0;
      // Any button, and either wheel, ends the saver as a key does.
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_MOUSEWHEEL:
      case WM_MOUSEHWHEEL:
        Form.FormMouseDown();
        return 0;
      case WM_XBUTTONDOWN:
        Form.FormMouseDown();
        return TRUE;
      case WM_DESTROY:
        if (FaultBoxOwner == Wnd) FaultBoxOwner = nullptr;
        KillTimer(Wnd, FrameTimer);
        PowerNotification.reset();
        PostQuitMessage(0);
        return 0;
      default:
        return {};
    }
  }

  void MonitorsChanged() {
    MonitorsPending = false;
    Form.MonitorsChanged();
  }

  // While the display is off the frame timer stops, so that the saver does
  // no work and never wakes; when it comes back the scenes go on from where
  // they stopped, and the window is shown again at once.
  void DisplayPowerChanged(bool On) {
    if (On == DisplayOn) return;
    DisplayOn = On;
    Form.DisplayPowerChanged(On);
    if (Form.Showing()) {
      SetTimer(Wnd, FrameTimer, static_cast<UINT>(FrameInterval.count()), nullptr);
      InvalidateRect(Wnd, nullptr, FALSE);
    } else {
      KillTimer(Wnd, FrameTimer);
    }
  }

  HINSTANCE Instance;
  TForm1 Form;
  std::unique_ptr<TDibPicture> Picture;
  TRect Origin;  // the virtual screen's rectangle the window covers
  std::unique_ptr<TDisplayPowerNotification> PowerNotification;
  bool InTick = false;
  bool MonitorsPending = false;  // a display change came during a tick
  bool DisplayOn = true;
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

TWin32PreviewHost::~TWin32PreviewHost() {
  if (Dc != nullptr) ReleaseDC(Target, Dc);
}

bool TWin32PreviewHost::IsVisible(TWindowHandle Window) {
  LastVisible = IsWindowVisible(reinterpret_cast<HWND>(Window)) != FALSE;
  return LastVisible;
}

bool TWin32PreviewHost::Exists(TWindowHandle Window) {
  return IsWindow(reinterpret_cast<HWND>(Window)) != FALSE;
}

TRect TWin32PreviewHost::WindowRect(TWindowHandle Window) {
  RECT R{};
  GetWindowRect(reinterpret_cast<HWND>(Window), &R);
  return {R.left, R.top, R.right, R.bottom};
}

void TWin32PreviewHost::CopyToWindow(TWindowHandle Window, const TBitmap& Display,
                                     const TRect& Rect) {
  const HWND Wnd = reinterpret_cast<HWND>(Window);
  if (Dc == nullptr) {
    Target = Wnd;
    Dc = GetDC(Wnd);
    Picture = std::make_unique<TDibPicture>(Rect.Right, Rect.Bottom);
    if (Picture->Valid()) Picture->Attach(View);
  }
  if (Dc == nullptr || View.Empty()) return;
  View.CopyRect(Rect, Display);
  Picture->Put(Dc, Rect);
}

void TWin32PreviewHost::ProcessMessages() {
  // While the window is hidden there is nothing to draw: wait a little for
  // messages instead of spinning.
  if (!LastVisible) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  MSG Message;
  while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
}

void TWin32PreviewHost::WaitUntil(TTimePoint Deadline) {
  for (;;) {
    ProcessMessages();
    const TTimePoint Now = TSteadyClock::now();
    if (Now >= Deadline) return;
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now).count();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(Left), QS_ALLINPUT);
  }
}

void TWin32FrontEnd::RunSettingsDialog(TSaverGlobals&) {
  RunWin32SettingsDialog(Instance, Os.SettingsFile());
}

void TWin32FrontEnd::RunSaverWindow(TSaverGlobals& G) {
  TWin32SaverWindow Window(Instance, G, Os);
  Window.Run(G);
}

void TWin32FrontEnd::ReportError(const std::string& Message) {
  MessageBoxA(nullptr, Message.c_str(), MessageCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void InstallFaultBox() {
  SetFaultReporter([](const char* Text) {
    // Owned by the topmost saver window, and above it; without one (the
    // settings dialog, the preview), by this thread's active window.
    const HWND Owner = FaultBoxOwner != nullptr ? FaultBoxOwner : GetActiveWindow();
    MessageBoxA(Owner, Text, MessageCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST);
  });
}

}  // namespace Kestrino
