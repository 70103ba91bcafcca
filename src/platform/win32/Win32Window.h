// A top-level window whose messages go to a C++ object.
#pragma once

#include <windows.h>

#include <optional>

namespace Kestrino {

// CreateWindowExA is given the object's address; from WM_NCCREATE on, every
// message of the window goes to the object's Handle, and what Handle does not
// answer goes to DefWindowProcA. The window is gone when the object is.
class TWin32Window {
 public:
  TWin32Window() = default;
  TWin32Window(const TWin32Window&) = delete;
  TWin32Window& operator=(const TWin32Window&) = delete;
  virtual ~TWin32Window();

 protected:
  // Registers ClassName, with the dialog colour as its background, and
  // creates the window; false when it cannot be made.
  bool Create(HINSTANCE Instance, const char* ClassName, DWORD ExStyle, const char* Caption,
              DWORD Style, int X, int Y, int Width, int Height);

  // Answers Message, or returns nothing for DefWindowProcA to answer.
  virtual std::optional<LRESULT> Handle(UINT Message, WPARAM W, LPARAM L) = 0;

  // Runs the thread's message loop until the window is destroyed. Filter,
  // when given, sees each message first and returns true for one it handled.
  void RunMessageLoop(bool (*Filter)(HWND Wnd, MSG& Message) = nullptr);

  HWND Wnd = nullptr;  // null once the window is destroyed

 private:
  static LRESULT CALLBACK WindowProc(HWND Wnd, UINT Message, WPARAM W, LPARAM L);
};

}  // namespace Kestrino
