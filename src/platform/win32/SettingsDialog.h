// The settings dialog on Win32: real controls at the shared layout's places
// (DialogLayout.h), scaled to the window's pixel density and laid out anew
// when it changes (WM_DPICHANGED), driven by the shared dialog logic
// (TSettingsForm).
#pragma once

#include <windows.h>

#include "shell/DialogLayout.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

// A control's identifier, as the dialog gives it from the layout: 100 and
// its place in the layout; the default and cancel buttons IDOK and IDCANCEL,
// as the dialog manager presses them; group boxes none (-1).
constexpr int ControlId(TDialogControl C) {
  switch (DialogLayout[C].Kind) {
    case ckGroupBox:
      return -1;
    case ckDefaultButton:
      return IDOK;
    case ckCancelButton:
      return IDCANCEL;
    default:
      return 100 + int{C};
  }
}

// The identifier of a spin field's up and down arrows: 200 and the field's
// place in the layout.
constexpr int ArrowsId(TDialogControl SpinField) { return 200 + int{SpinField}; }

// No two controls, nor a control and a spin field's arrows, share an
// identifier: the dialog finds them by it.
static_assert([] {
  for (int A = 0; A < dcControlCount; ++A) {
    const int Id = ControlId(TDialogControl(A));
    for (int B = 0; B < dcControlCount && Id != -1; ++B) {
      if ((B != A && ControlId(TDialogControl(B)) == Id) || ArrowsId(TDialogControl(B)) == Id) {
        return false;
      }
    }
  }
  return true;
}());

// The controls' identifiers by name, for tests that drive the dialog from
// outside.
enum TSettingsControlId : int {
  idSizeEdit = ControlId(dcSizeField),
  idNumBallsEdit = ControlId(dcNumBallsField),
  idRestScrollBar = ControlId(dcRestitutionScroll),
  idImage = ControlId(dcPicture),
  idRestLabel = ControlId(dcRestitutionLabel),
  idSizeUpDown = ArrowsId(dcSizeField),
  idNumBallsUpDown = ArrowsId(dcNumBallsField),
  idMonitorsCombo = ControlId(dcMonitorsChoice),
  idFlatRadio = ControlId(dcFlatRadio),  // the render modes' radio buttons, consecutive
  idGouraudRadio = ControlId(dcGouraudRadio),
  idPhongRadio = ControlId(dcPhongRadio),
  idWireRadio = ControlId(dcWireRadio),
};

// Shows the dialog and runs its message loop until OK, Cancel or the close
// box ends it.
void RunWin32SettingsDialog(HINSTANCE Instance, TSettingsFile& File);

}  // namespace Kestrino
