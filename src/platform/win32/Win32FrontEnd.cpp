#include "platform/win32/Win32FrontEnd.h"

#include "base/Fault.h"
#include "platform/win32/MessageCaption.h"
#include "platform/win32/SettingsDialog.h"
#include "platform/win32/Win32PreviewPort.h"

namespace Kestrino {

void TWin32FrontEnd::RunSettingsDialog() {
  RunWin32SettingsDialog(Instance, Os.SettingsFile());
}

std::unique_ptr<TSaverPort> TWin32FrontEnd::SaverPort() { return MakeSaverPort(Instance, Os); }

std::unique_ptr<TSaverPort> TWin32FrontEnd::PreviewPort(TWindowHandle Window) {
  return MakePreviewPort(reinterpret_cast<HWND>(Window));
}

void TWin32FrontEnd::ReportError(const std::string& Message) {
  MessageBoxA(nullptr, Message.c_str(), MessageCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void InstallFaultBox() {
  SetFaultReporter([](const char* Text) {
    // Owned by the topmost saver window, and above it; without one (the
    // settings dialog, the preview), by this thread's active window.
    const HWND Owner = SaverWindow() != nullptr ? SaverWindow() : GetActiveWindow();
    MessageBoxA(Owner, Text, MessageCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST);
  });
}

}  // namespace Kestrino
