// kestrino: the screen saver on Linux, on X11 and on Wayland.
//
//   kestrino /s [-fps]        the full-screen saver (kestrino -fps alone too)
//   kestrino ... --x11        the same on X11 even under a Wayland compositor
//   kestrino /p WINDOW        the miniature, drawn into the host's window
//   kestrino /a WINDOW        the password change (MPR.DLL of the library directory)
//   kestrino [/c]             the settings dialog
//   kestrino -root | -window-id ID [options]   the XScreenSaver hack (X11Hack.h)
//   kestrino --help | -h      the hack's options and these modes
//   kestrino --version        "kestrino VERSION"
//   kestrino --add-to-xscreensaver
//                             lists the hack in ~/.xscreensaver
//                             (XScreenSaverList.h)
//   kestrino --internal-password-check LIBRARY WINDOW
//                             the saver's own child for a password check
//                             (PasswordCheck.h); not for users
//
// --help and --version (one dash or two) are answered wherever they stand,
// before anything else: no display, no lock, no window.
//
// The first argument chooses the mode as the Windows saver's host would pass
// it: A, P, C or anything else, with or without "/" or "-", in any case.
// Window handles are X window ids, read as every number is (ParseInteger):
// decimal, or hexadecimal written 0x or $.
//
// The full-screen saver is a native Wayland client when WAYLAND_DISPLAY is
// set and not empty and no --x11 (or -x11) stands anywhere among the
// arguments; a Wayland display it cannot use is said in one line, and the
// saver runs on X11 as ever. The preview, the settings dialog, the password
// change and the hack are X11's (under XWayland on a Wayland desktop).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/HugePages.h"
#include "platform/posix/PasswordCheck.h"
#include "platform/posix/PosixServices.h"
#include "platform/posix/XScreenSaverList.h"
#include "platform/wayland/WaylandFrontEnd.h"
#include "platform/x11/FaultBox.h"
#include "platform/x11/X11FrontEnd.h"
#include "platform/x11/X11Hack.h"
#include "shell/ProgramOptions.h"
#include "shell/SaverMain.h"

// The saver's description, as plain text among the read-only data, where the
// desktop's tools look for it. Nothing reads it.
[[gnu::used]] static const char KestrinoDescription[] = "CRNSAVE Kestrino";

int main(int Argc, char** Argv) {
  using namespace Kestrino;
  // The saver's own child for a password check: nothing else of the
  // program runs in it.
  if (Argc > 1 && std::string_view(Argv[1]) == PasswordCheckArgument) {
    RunPasswordCheck(Argc - 2, Argv + 2);
  }
  std::vector<std::string> Args(Argv + 1, Argv + Argc);
  const bool X11Asked = TakeX11Option(Args);
  if (const std::optional<std::string> Text = HelpOrVersion(HackCommandLine(), Args)) {
    std::fputs(Text->c_str(), stdout);
    return ExitOk;
  }
  if (Args.size() == 1 &&
      (Args[0] == "--add-to-xscreensaver" || Args[0] == "-add-to-xscreensaver")) {
    const char* Home = std::getenv("HOME");
    if (Home == nullptr || *Home == '\0') {
      std::fputs("kestrino: HOME is not set, so there is no ~/.xscreensaver to edit\n", stderr);
      return 1;
    }
    return AddToXScreenSaver(Home);
  }
  UseHugePagesForPixels();
  const bool ShowFps = TakeFpsOption(HackCommandLine(), Args);

  if (IsHackCommandLine(HackCommandLine(), Args)) {
    InstallFaultLine();
    std::optional<THackOptions> Options = ParseHackOptions(Args);
    if (!Options) return ExitBadHandle;
    Options->Fps = Options->Fps || ShowFps;
    return RunHack(*Options);
  }

  TPosixServices Os;
  // The first argument chooses the mode as it is written: "-fps" there is
  // none of A, P and C, so it runs the saver. After it, -fps takes the place
  // of no argument.
  std::vector<std::string> Given(Argv + 1, Argv + Argc);
  TakeX11Option(Given);
  const std::string First = Given.empty() ? "" : Given.front();
  std::vector<std::string> Rest(Given.begin() + std::min<size_t>(Given.size(), 1), Given.end());
  TakeFpsOption(HackCommandLine(), Rest);
  const std::string Second = Rest.empty() ? "" : Rest.front();
  TRunContext Context;
  Context.ShowFps = ShowFps;

  const TRunMode Mode = RunModeOf(UpperCaseAscii(First));
  if (Mode == rmRun && WantsWayland(std::getenv("WAYLAND_DISPLAY"), X11Asked)) {
    TWaylandFrontEnd Wayland(Os);
    if (Wayland.Connect()) {
      // No box can show above the saver's overlay surfaces, so none could
      // ever be answered: faults are told on stderr.
      InstallFaultLine();
      return SaverEntry(First, Second, Os, Wayland, Context);
    }
  }

  InstallFaultBox();
  TX11FrontEnd FrontEnd(Os);
  if (Mode == rmRun || Mode == rmPreview) {
    if (!FrontEnd.OpenDisplay()) return 1;
  }
  if (Mode == rmConfigure && !FrontEnd.CanReachDisplay()) return 1;
  return SaverEntry(First, Second, Os, FrontEnd, Context);
}
