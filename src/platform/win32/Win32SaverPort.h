// The full-screen saver's window on Win32, as the shell's run loop drives
// it (TSaverPort): a borderless topmost popup over the monitors, drawn from
// a DIB section.
#pragma once

#include <windows.h>

#include <memory>

#include "shell/Monitors.h"
#include "shell/Platform.h"

namespace Kestrino {

// The monitors as Windows lists them (EnumDisplayMonitors), in
// virtual-screen coordinates, in its order.
TMonitorList DisplayMonitors();

// The power setting the saver window watches: the console display's state,
// whose data is a DWORD of TDisplayPower (GUID_CONSOLE_DISPLAY_STATE,
// defined here so that no GUID library need be linked).
inline constexpr GUID DisplayPowerSetting = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
enum TDisplayPower : DWORD { dpOff = 0, dpOn = 1, dpDimmed = 2 };

// The saver's window, made over the virtual screen but not shown yet (it
// shows at the port's first wait, and goes with the port); null when it
// cannot be made. Os outlives the port, which tells it (WarnLine) why the
// monitors are covered plainly. On the thread that runs the port.
std::unique_ptr<TSaverPort> MakeSaverPort(HINSTANCE Instance, TOsServices& Os);

// The saver's window while there is one, else null: the owner of the fault
// boxes. Read on the window's thread only.
HWND SaverWindow();

}  // namespace Kestrino
