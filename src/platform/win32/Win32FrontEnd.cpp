#include "platform/win32/Win32FrontEnd.h"

#include <windowsx.h>

#include <cstring>

#include "base/Fault.h"
#include "platform/win32/SettingsDialog.h"
#include "platform/win32/Win32Window.h"
#include "shell/FrameClock.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

constexpr UINT_PTR FrameTimer = 1;
constexpr const char* SaverClassName = "KestrinoSaver";

// The full-screen saver window: a borderless topmost popup, captioned
// "Balls", redrawn from a DIB section on every tick of a FrameInterval timer. Its
// handlers are those of TForm1; this class only routes the messages.
class TWin32SaverWindow : public TSaverWindow, private TWin32Window {
 public:
  TWin32SaverWindow(HINSTANCE Instance, TSaverGlobals& G, TOsServices& Os)
      : Instance(Instance), Form(G, Os, *this) {}

  // Creates the window and runs the message loop until it closes.
  void Run(TSaverGlobals& G) {
    const TPoint Size = ScreenSize();
    // The window's creation runs FormCreate; showing it activates it, which
    // covers the screen and builds the scene.
    if (!Create(Instance, SaverClassName, WS_EX_TOPMOST, "Balls", WS_POPUP, 0, 0, Size.X, Size.Y)) {
      return;
    }
    ShowWindow(Wnd, SW_SHOWMAXIMIZED);
    UpdateWindow(Wnd);
    RunMessageLoop();
    // DisplayBitmap is a view of the section, which goes with the window.
    G.DisplayBitmap = TBitmap();
  }

  TWindowHandle Handle() override { return reinterpret_cast<TWindowHandle>(Wnd); }

  TPoint ScreenSize() override {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }

  TPoint CursorPos() override {
    POINT P{};
    GetCursorPos(&P);
    return {P.x, P.y};
  }

  void CreateDisplayBitmap(TBitmap& Display) override {
    const TPoint Size = ScreenSize();
    Picture = std::make_unique<TDibPicture>(Size.X, Size.Y);
    if (Picture->Valid()) {
      Picture->Attach(Display);
    } else {
      Display.SetSize(Size.X, Size.Y);  // drawn, never shown: no memory for a section
    }
  }

  void CoverScreen(int32_t Width, int32_t Height) override {
    SetWindowPos(Wnd, HWND_TOPMOST, 0, 0, Width, Height, SWP_NOACTIVATE);
  }

  void Blit(const TBitmap& Display) override {
    if (!Picture || !Picture->Valid()) return;
    const HDC Dc = GetDC(Wnd);
    Picture->Put(Dc, {0, 0, Display.Width(), Display.Height()});
    ReleaseDC(Wnd, Dc);
  }

  void Close() override { DestroyWindow(Wnd); }

 private:
  std::optional<LRESULT> Handle(UINT Message, WPARAM W, LPARAM L) override {
    switch (Message) {
      case WM_CREATE:
        Form.FormCreate();
        SetTimer(Wnd, FrameTimer, static_cast<UINT>(FrameInterval.count()), nullptr);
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
        }
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the picture covers everything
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
        Form.FormMouseMove(GET_X_LPARAM(L), GET_Y_LPARAM(L));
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
        KillTimer(Wnd, FrameTimer);
        PostQuitMessage(0);
        return 0;
      default:
        return {};
    }
  }

  HINSTANCE Instance;
  TForm1 Form;
  std::unique_ptr<TDibPicture> Picture;
  bool InTick = false;
};

}  // namespace

TDibPicture::TDibPicture(int32_t Width, int32_t Height) : Width(Width), Height(Height) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;  // top-down: row 0 is the top row, as in TBitmap
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  Memory = CreateCompatibleDC(nullptr);
  if (Memory == nullptr || Width <= 0 || Height <= 0) return;
  Section = CreateDIBSection(Memory, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (Section == nullptr) return;
  Previous = SelectObject(Memory, Section);
  Pixels = static_cast<uint32_t*>(Bits);
}

TDibPicture::~TDibPicture() {
  if (Previous != nullptr) SelectObject(Memory, Previous);
  if (Section != nullptr) DeleteObject(Section);
  if (Memory != nullptr) DeleteDC(Memory);
}

void TDibPicture::Attach(TBitmap& Bitmap) const {
  // A 32-bit DIB row is Width pixels: rows are padded to 4 bytes only.
  Bitmap.Attach(Pixels, Width, Height, Width);
}

void TDibPicture::Put(HDC Target, const TRect& Rect) const {
  if (Pixels == nullptr || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  // The section was written through a view, behind GDI's back.
  GdiFlush();
  BitBlt(Target, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, Memory,
         Rect.Left, Rect.Top, SRCCOPY);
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

void TWin32FrontEnd::RunSettingsDialog(TSaverGlobals& G) {
  RunWin32SettingsDialog(Instance, G, Os.SettingsFile());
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
    // Above the topmost saver window, which owns it while it is active.
    MessageBoxA(GetActiveWindow(), Text, MessageCaption,
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST);
  });
}

}  // namespace Kestrino
