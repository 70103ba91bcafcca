// The data of a WM_POWERBROADCAST, for tests that send the saver's window
// what Windows would send it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/win32/Win32SaverPort.h"

namespace Kestrino {

// A PBT_POWERSETTINGCHANGE's setting, as Windows lays it out: the setting's
// GUID (the display's power unless told otherwise), the data's length, and
// the state.
inline std::vector<unsigned char> DisplayPowerMessage(DWORD State,
                                                      const GUID& Setting = DisplayPowerSetting) {
  std::vector<unsigned char> Bytes(offsetof(POWERBROADCAST_SETTING, Data) + sizeof State);
  POWERBROADCAST_SETTING Head{};
  Head.PowerSetting = Setting;
  Head.DataLength = sizeof State;
  std::memcpy(Bytes.data(), &Head, offsetof(POWERBROADCAST_SETTING, Data));
  std::memcpy(Bytes.data() + offsetof(POWERBROADCAST_SETTING, Data), &State, sizeof State);
  return Bytes;
}

}  // namespace Kestrino
