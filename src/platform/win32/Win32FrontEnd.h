// The Win32 front end of the saver's run modes: the full-screen window, the
// host's preview window, the settings dialog and the message boxes.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/DibPicture.h"
#include "platform/win32/Win32Services.h"
#include "shell/Monitors.h"
#include "shell/SaverMain.h"

namespace Kestrino {

// The monitors as Windows lists them (EnumDisplayMonitors), in
// virtual-screen coordinates, in its order.
TMonitorList DisplayMonitors();

// The host's preview window, by handle; it may belong to another process.
class TWin32PreviewHost : public TPreviewHost {
 public:
  ~TWin32PreviewHost() override;
  bool IsVisible(TWindowHandle Window) override;
  bool Exists(TWindowHandle Window) override;
  TRect WindowRect(TWindowHandle Window) override;
  void CopyToWindow(TWindowHandle Window, const TBitmap& Display, const TRect& Rect) override;
  void ProcessMessages() override;
  void WaitUntil(TTimePoint Deadline) override;

 private:
  HWND Target = nullptr;
  HDC Dc = nullptr;
  std::unique_ptr<TDibPicture> Picture;
  TBitmap View;
  bool LastVisible = true;
};

class TWin32FrontEnd : public TFrontEnd {
 public:
  TWin32FrontEnd(HINSTANCE AInstance, TWin32Services& AOs) : Instance(AInstance), Os(AOs) {}

  void RunSettingsDialog(TSaverGlobals& G) override;
  void RunSaverWindow(TSaverGlobals& G) override;
  TPreviewHost& PreviewHost() override { return Preview; }
  void ReportError(const std::string& Message) override;

 private:
  HINSTANCE Instance;
  TWin32Services& Os;
  TWin32PreviewHost Preview;
};

// Shows every fault of the renderer and the geometry in a message box, owned
// by the saver's window while there is one. Faults reach the reporter on the
// window's thread only: the scenes' threads hold theirs back for it.
void InstallFaultBox();

// The power setting the saver window watches: the console display's state,
// whose data is a DWORD of TDisplayPower (GUID_CONSOLE_DISPLAY_STATE,
// defined here so that no GUID library need be linked).
inline constexpr GUID DisplayPowerSetting = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
enum TDisplayPower : DWORD { dpOff = 0, dpOn = 1, dpDimmed = 2 };

}  // namespace Kestrino
