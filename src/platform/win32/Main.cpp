// Kestrino.scr: the screen saver on Windows.
//
//   Kestrino.scr /s          the full-screen saver
//   Kestrino.scr /p HWND     the miniature, drawn into the host's window
//   Kestrino.scr /a HWND     the password change (MPR.DLL of the system directory)
//   Kestrino.scr [/c[:HWND]] the settings dialog
//
// The first argument chooses the mode: A, P, C or anything else, with or
// without "/" or "-", in any case. Window handles are in decimal.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/win32/Win32FrontEnd.h"
#include "platform/win32/Win32Services.h"
#include "shell/SaverMain.h"

// The saver's description, as plain text among the read-only data. Nothing
// reads it; the resources carry it too.
[[gnu::used]] static const char KestrinoDescription[] = "CRNSAVE Kestrino";

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int) {
  using namespace Kestrino;
  InstallFaultBox();
  TWin32Services Os;
  TWin32FrontEnd FrontEnd(Instance, Os);
  const std::string First = __argc > 1 ? __argv[1] : "";
  const std::string Second = __argc > 2 ? __argv[2] : "";
  // The saver's scenes take their seeds from the clock; Windows has no -fps.
  return SaverEntry(First, Second, Os, FrontEnd, TRunContext());
}
