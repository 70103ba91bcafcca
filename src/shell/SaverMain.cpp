#include "shell/SaverMain.h"

#include "base/IntegerText.h"
#include "shell/FrameClock.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

// Whether Arg asks for Letter: "/L", "-L", or any text starting with L.
bool Asks(const std::string& Arg, char Letter) {
  if (Arg.size() >= 2 && (Arg[0] == '/' || Arg[0] == '-') && Arg[1] == Letter) return true;
  return !Arg.empty() && Arg[0] == Letter;
}

}  // namespace

std::string UpperCaseAscii(const std::string& Text) {
  std::string Result = Text;
  for (char& C : Result) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  return Result;
}

TRunMode RunModeOf(const std::string& ModeArg) {
  // The first character decides, so at most one of these matches.
  if (Asks(ModeArg, 'A')) return rmChangePassword;
  if (Asks(ModeArg, 'P')) return rmPreview;
  if (Asks(ModeArg, 'C') || ModeArg.empty()) return rmConfigure;
  return rmRun;
}

std::optional<TWindowHandle> ParseWindowHandle(const std::string& Text) {
  const std::optional<int32_t> Value = ParseInteger(Text);
  if (!Value) return {};
  // Sign-extended, as a 64-bit Windows widens its 32-bit window handles.
  return static_cast<TWindowHandle>(static_cast<intptr_t>(*Value));
}

std::string SystemPath(TOsServices& Os, const std::string& FileName) {
  std::string Dir = Os.SystemDirectory();
  if (!Dir.empty() && Dir.back() != Os.PathSeparator()) Dir += Os.PathSeparator();
  return Dir + FileName;
}

int ChangePassword(const std::string& HandleArg, TOsServices& Os, TFrontEnd& FrontEnd) {
  const std::unique_ptr<TSystemLibrary> Library = Os.LoadSystemLibrary(SystemPath(Os, "MPR.DLL"));
  if (!Library || !Library->HasPwdChangePasswordA()) return ExitOk;
  // The handle is converted only now, when there is something to call.
  const std::optional<TWindowHandle> Parent = ParseWindowHandle(HandleArg);
  if (!Parent) {
    FrontEnd.ReportError("'" + HandleArg + "' is not a window handle");
    return ExitBadHandle;
  }
  Library->PwdChangePasswordA("SCRSAVE", *Parent);
  return ExitOk;
}

void RunPreview(TSaverGlobals& G, TWindowHandle Window, TPreviewHost& Host) {
  while (!Host.IsVisible(Window)) {
    if (!Host.Exists(Window)) return;
    Host.ProcessMessages();
  }
  // One pixel more each way than the window; only the window's own extent
  // is ever copied.
  const TRect Outer = Host.WindowRect(Window);
  const int32_t Width = Outer.Right - Outer.Left + 1;
  const int32_t Height = Outer.Bottom - Outer.Top + 1;
  const TRect PreviewRect{0, 0, Width - 1, Height - 1};
  G.DisplayBitmap.SetSize(Width, Height);

  // The miniature shows the same scene whatever the settings say.
  G.NumBalls = 3;
  G.Radius = 20;
  G.RenderMode = mdGouraud;
  G.Restitution = 85;
  Initialize(G);
  // A frame every FrameInterval; the host handles its events while it waits
  // for the next one.
  TFrameClock Clock(TSteadyClock::now());
  while (Host.IsVisible(Window)) {
    ProcessNextFrame(G);
    Host.CopyToWindow(Window, G.DisplayBitmap, PreviewRect);
    Clock.FrameDone(TSteadyClock::now());
    Host.WaitUntil(Clock.Deadline());
  }
}

int SaverEntry(const std::string& FirstArg, const std::string& SecondArg, TOsServices& Os,
               TFrontEnd& FrontEnd, TSaverGlobals& G) {
  const std::string ModeArg = UpperCaseAscii(FirstArg);
  const std::string HandleArg = UpperCaseAscii(SecondArg);
  Os.Sleep(50);
  G.RunMode = RunModeOf(ModeArg);
  if (G.RunMode == rmChangePassword) return ChangePassword(HandleArg, Os, FrontEnd);

  // A second saver of any window-showing mode ends at once, silently.
  if (!Os.AcquireInstanceLock(InstanceLockName)) return ExitOk;
  switch (G.RunMode) {
    case rmPreview: {
      const std::optional<TWindowHandle> Window = ParseWindowHandle(HandleArg);
      if (!Window) {
        FrontEnd.ReportError("'" + HandleArg + "' is not a window handle");
        return ExitBadHandle;
      }
      TPreviewHost& Host = FrontEnd.PreviewHost();
      // The preview would wait for ever for a window that does not exist.
      if (!Host.Exists(*Window)) {
        FrontEnd.ReportError("'" + SecondArg + "' names no window");
        return ExitBadHandle;
      }
      RunPreview(G, *Window, Host);
      return ExitOk;
    }
    case rmConfigure:
      FrontEnd.RunSettingsDialog(G);
      return ExitOk;
    default:
      FrontEnd.RunSaverWindow(G);
      return ExitOk;
  }
}

}  // namespace Kestrino
