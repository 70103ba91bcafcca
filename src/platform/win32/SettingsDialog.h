// The settings dialog on Win32: real controls at the shared layout's places
// (DialogLayout.h), scaled to the window's pixel density and laid out anew
// when it changes (WM_DPICHANGED), driven by the shared dialog logic
// (TSettingsForm).
#pragma once

#include <windows.h>

#include "shell/SettingsFile.h"

namespace Kestrino {

// The controls' identifiers, for tests that drive the dialog from outside.
enum TSettingsControlId : int {
  idSizeEdit = 101,
  idNumBallsEdit = 102,
  idRestScrollBar = 103,
  idImage = 104,
  idRestLabel = 105,
  idSizeUpDown = 106,
  idNumBallsUpDown = 107,
  idMonitorsCombo = 108,
  idFlatRadio = 111,  // the render modes' radio buttons, consecutive
  idGouraudRadio = 112,
  idPhongRadio = 113,
  idWireRadio = 114,
};

// Shows the dialog and runs its message loop until OK, Cancel or the close
// box ends it.
void RunWin32SettingsDialog(HINSTANCE Instance, TSettingsFile& File);

}  // namespace Kestrino
