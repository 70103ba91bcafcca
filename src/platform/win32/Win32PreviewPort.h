// The host's preview window on Win32, as the shell's run loop drives it
// (TSaverPort): a window of another process, watched and drawn into.
#pragma once

#include <windows.h>

#include <memory>

#include "shell/Platform.h"

namespace Kestrino {

// The preview in the host's window Window, watched but not drawn on yet;
// null when Window names no window (IsWindow). Its events: Activated once
// the window is visible, then Close once it is hidden again or gone (also
// when it goes before it was ever shown). Its one monitor is the window's
// rectangle on the screen.
std::unique_ptr<TSaverPort> MakePreviewPort(HWND Window);

}  // namespace Kestrino
