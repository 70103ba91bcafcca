// The settings dialog on FLTK: the controls, laid out pixel for pixel, around
// the dialog logic every front end shares (TSettingsForm).
#pragma once

#include "shell/SaverGlobals.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

// Shows the dialog and runs it until OK, Cancel, Escape or the close box ends
// it. Needs a display.
void RunFltkSettingsDialog(TSaverGlobals& G, TSettingsFile& File);

}  // namespace Kestrino
