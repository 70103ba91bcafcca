/*
 * Ties a window to one C++ object. Create hands the object to CreateWindowExA, WindowProc stores
 * it in the window's user data at WM_NCCREATE, and later messages find it there. WindowProc also
 * sets and clears Wnd, which the destructor and RunMessageLoop read to learn whether the window
 * still exists.
 */
#include "platform/win32/Win32Window.h"

namespace Kestrino {

TWin32Window::~TWin32Window() {
  if (Wnd == nullptr) return;
  // The derived object is gone already: its window dies unheard.
  SetWindowLongPtrA(Wnd, GWLP_USERDATA, 0);
  DestroyWindow(Wnd);
}

bool TWin32Window::Create(HINSTANCE Instance, const char* ClassName, DWORD ExStyle,
                          const char* Caption, DWORD Style, int X, int Y, int Width, int Height) {
  WNDCLASSEXA Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = WindowProc;
  Class.hInstance = Instance;
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  Class.lpszClassName = ClassName;
  RegisterClassExA(&Class);  // fails harmlessly when the class is there already
  return CreateWindowExA(ExStyle, ClassName, Caption, Style, X, Y, Width, Height, nullptr, nullptr,
                         Instance, this) != nullptr;
}

void TWin32Window::RunMessageLoop(bool (*Filter)(HWND Wnd, MSG& Message)) {
  MSG Message;
  // WM_NCDESTROY clears Wnd during a dispatch, so the loop ends without a WM_QUIT; testing Wnd
  // first keeps GetMessageA from blocking afterwards. A result of 0 (WM_QUIT) or -1 (error) ends
  // it too.
  while (Wnd != nullptr && GetMessageA(&Message, nullptr, 0, 0) > 0) {
    if (Filter != nullptr && Wnd != nullptr && Filter(Wnd, Message)) continue;
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
}

LRESULT CALLBACK TWin32Window::WindowProc(HWND Wnd, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto* Self = static_cast<TWin32Window*>(reinterpret_cast<CREATESTRUCTA*>(L)->lpCreateParams);
    Self->Wnd = Wnd;
    SetWindowLongPtrA(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  auto* Self = reinterpret_cast<TWin32Window*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  // Null before WM_NCCREATE, as for an early WM_GETMINMAXINFO, and once the destructor has cleared
  // it.
  if (Self == nullptr) return DefWindowProcA(Wnd, Message, W, L);
  // Handle does not get this message, so cleanup in a derived class cannot hang on it.
  if (Message == WM_NCDESTROY) {
    SetWindowLongPtrA(Wnd, GWLP_USERDATA, 0);
    Self->Wnd = nullptr;
    return DefWindowProcA(Wnd, Message, W, L);
  }
  if (const std::optional<LRESULT> Result = Self->Handle(Message, W, L)) return *Result;
  return DefWindowProcA(Wnd, Message, W, L);
}

}  // namespace Kestrino
