// kestrino: the screen saver on Linux/X11.
//
//   kestrino /s [-fps]        the full-screen saver
//   kestrino /p WINDOW        the miniature, drawn into the host's window
//   kestrino /a WINDOW        the password change (MPR.DLL of the library directory)
//   kestrino [/c]             the settings dialog
//   kestrino -root | -window-id ID [options]   the XScreenSaver hack (X11Hack.h)
//
// The first argument chooses the mode as the Windows saver's host would pass
// it: A, P, C or anything else, with or without "/" or "-", in any case.
// Window handles are X window ids, in decimal or 0x-prefixed hexadecimal.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/HugePages.h"
#include "platform/posix/PosixServices.h"
#include "platform/x11/FaultBox.h"
#include "platform/x11/X11FrontEnd.h"
#include "platform/x11/X11Hack.h"
#include "shell/SaverMain.h"

// The saver's description, as plain text among the read-only data, where the
// desktop's tools look for it. Nothing reads it.
[[gnu::used]] static const char KestrinoDescription[] = "CRNSAVE Kestrino";

int main(int Argc, char** Argv) {
  using namespace Kestrino;
  UseHugePagesForPixels();
  std::vector<std::string> Args(Argv + 1, Argv + Argc);
  const bool ShowFps = TakeFpsOption(Args);

  if (IsHackCommandLine(Args)) {
    InstallFaultLine();
    std::optional<THackOptions> Options = ParseHackOptions(Args);
    if (!Options) return ExitBadHandle;
    Options->ShowFps = Options->ShowFps || ShowFps;
    return RunHack(*Options);
  }

  InstallFaultBox();
  TPosixServices Os;
  TX11FrontEnd FrontEnd(Os, ShowFps);
  TSaverGlobals G;
  const std::string First = Args.size() > 0 ? Args[0] : "";
  const std::string Second = Args.size() > 1 ? Args[1] : "";

  const TRunMode Mode = RunModeOf(UpperCaseAscii(First));
  if (Mode == rmRun || Mode == rmPreview) {
    if (!FrontEnd.OpenDisplay()) return 1;
  }
  return SaverEntry(First, Second, Os, FrontEnd, G);
}
