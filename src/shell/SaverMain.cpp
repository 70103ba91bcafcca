#include "shell/SaverMain.h"

#include "base/IntegerText.h"
#include "shell/SaverLoop.h"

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

void RunPreview(TRunContext Context, TOsServices& Os, TSaverPort& Window) {
  Context.Mode = rmPreview;
  Context.Settings = PreviewSettings;
  TSaverLoop(Context, Os, Window).Run();
}

int SaverEntry(const std::string& FirstArg, const std::string& SecondArg, TOsServices& Os,
               TFrontEnd& FrontEnd, TRunContext Context) {
  const std::string ModeArg = UpperCaseAscii(FirstArg);
  const std::string HandleArg = UpperCaseAscii(SecondArg);
  Os.Sleep(50);
  Context.Mode = RunModeOf(ModeArg);
  if (Context.Mode == rmChangePassword) return ChangePassword(HandleArg, Os, FrontEnd);

  // A second saver of any window-showing mode ends at once, silently.
  if (!Os.AcquireInstanceLock(InstanceLockName)) return ExitOk;
  switch (Context.Mode) {
    case rmPreview: {
      const std::optional<TWindowHandle> Window = ParseWindowHandle(HandleArg);
      if (!Window) {
        FrontEnd.ReportError("'" + HandleArg + "' is not a window handle");
        return ExitBadHandle;
      }
      // The preview would wait for ever for a window that does not exist.
      const std::unique_ptr<TSaverPort> Port = FrontEnd.PreviewPort(*Window);
      if (!Port) {
        FrontEnd.ReportError("'" + SecondArg + "' names no window");
        return ExitBadHandle;
      }
      RunPreview(Context, Os, *Port);
      return ExitOk;
    }
    case rmConfigure:
      FrontEnd.RunSettingsDialog();
      return ExitOk;
    default:
      if (const std::unique_ptr<TSaverPort> Port = FrontEnd.SaverPort()) {
        TSaverLoop(Context, Os, *Port).Run();
      }
      return ExitOk;
  }
}

}  // namespace Kestrino
