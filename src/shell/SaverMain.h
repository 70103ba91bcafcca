// The program's entry and its run modes, written once for every front end.
//
// The first argument chooses the mode: A (password change), P (preview),
// C or nothing (settings dialog), anything else (the full-screen saver),
// with or without a leading "/" or "-", in any case. For A and P the second
// argument is a window handle, a 32-bit number read as every number is
// (ParseInteger): decimal, or hexadecimal written "0x" or "$" (X11 tools
// print window ids as 0x...).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/Platform.h"
#include "shell/RunContext.h"

namespace Kestrino {

// The name of the lock that keeps a second saver out.
inline constexpr const char* InstanceLockName = "DuvevIdoZudorerur";

// ASCII letters a-z upper-cased; every other character unchanged.
std::string UpperCaseAscii(const std::string& Text);

// The run mode an upper-cased first argument asks for.
TRunMode RunModeOf(const std::string& ModeArg);

// A window handle: Text read by ParseInteger, its 32 bits sign-extended to
// the handle's width as 64-bit Windows does with its handles ("-1" and
// "0xFFFFFFFF" are the same handle; X11 window ids are below 2^29, so they
// are never negative). Nothing when Text is not a valid number.
std::optional<TWindowHandle> ParseWindowHandle(const std::string& Text);

// What a front end supplies besides the OS services: its windows, each as
// a port (TSaverPort) that the shell's run loop drives.
class TFrontEnd {
 public:
  virtual ~TFrontEnd() = default;
  // Runs the settings dialog until it closes.
  virtual void RunSettingsDialog() = 0;
  // The full-screen saver's window, made but not shown yet (it shows at
  // the port's first wait); null when it cannot be made, the reason told.
  virtual std::unique_ptr<TSaverPort> SaverPort() = 0;
  // The host's preview window Window, watched but not drawn on yet; null
  // when Window names no window.
  virtual std::unique_ptr<TSaverPort> PreviewPort(TWindowHandle Window) = 0;
  // Tells the user that Message went wrong (a message box, a line on stderr).
  virtual void ReportError(const std::string& Message) = 0;
};

// The exit codes of the entry.
enum TExitCode : int {
  ExitOk = 0,
  ExitBadHandle = 2,  // a missing or non-numeric window handle, or one that names no window
};

// The program: reads the two arguments (either may be empty), sleeps 50 ms,
// chooses the mode and runs it to its end, in Context (its mode and, for
// the preview, its settings set here). Returns the process's exit code.
int SaverEntry(const std::string& FirstArg, const std::string& SecondArg, TOsServices& Os,
               TFrontEnd& FrontEnd, TRunContext Context = {});

// The password change: the system directory's "MPR.DLL", its
// PwdChangePasswordA("SCRSAVE", Parent, 0, 0). Ends quietly when the library
// or the function is missing. Returns the exit code.
int ChangePassword(const std::string& HandleArg, TOsServices& Os, TFrontEnd& FrontEnd);

// The preview: 3 balls of radius 20, Gouraud, 85 % (PreviewSettings),
// drawn into the host's window every FrameInterval from the time it is
// shown, on a picture one pixel larger each way than the window, until the
// window is hidden or destroyed (the port's Close). Context's mode and
// settings are set here.
void RunPreview(TRunContext Context, TOsServices& Os, TSaverPort& Window);

}  // namespace Kestrino
