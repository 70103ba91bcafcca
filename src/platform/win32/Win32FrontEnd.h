// The Win32 front end of the saver's run modes: the full-screen window and
// the host's preview window as ports of the shell's run loop, the settings
// dialog and the message boxes.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/Win32SaverPort.h"
#include "platform/win32/Win32Services.h"
#include "shell/SaverMain.h"

namespace Kestrino {

class TWin32FrontEnd : public TFrontEnd {
 public:
  TWin32FrontEnd(HINSTANCE AInstance, TWin32Services& AOs) : Instance(AInstance), Os(AOs) {}

  void RunSettingsDialog() override;
  std::unique_ptr<TSaverPort> SaverPort() override;
  std::unique_ptr<TSaverPort> PreviewPort(TWindowHandle Window) override;
  void ReportError(const std::string& Message) override;

 private:
  HINSTANCE Instance;
  TWin32Services& Os;
};

// Shows every fault of the renderer and the geometry in a message box, owned
// by the saver's window while there is one. Faults reach the reporter on the
// window's thread only: the scenes' threads hold theirs back for it.
void InstallFaultBox();

}  // namespace Kestrino
