// The settings dialog on FLTK: the controls at the shared layout's places
// (DialogLayout.h), scaled to the X server's pixel density, around the
// dialog logic every front end shares (TSettingsForm).
#pragma once

#include <cstdint>
#include <memory>

#include "render/Bitmap.h"
#include "shell/DialogLayout.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

// The X server's pixel density, as desktops tell it to programs: Xft.dpi
// from the server's resource database when that holds a believable one,
// else what the screen's size in millimetres gives (DpiOfScreen). Opens
// FLTK's display.
int32_t ServerDpi();

class TFltkDialog;

// The dialog, built at ServerDpi. FLTK does no scaling of its own: every
// widget's rectangle and every font size is the layout's, scaled.
class TFltkSettingsDialog {
 public:
  // Needs a display.
  explicit TFltkSettingsDialog(TSettingsFile& File);
  ~TFltkSettingsDialog();

  // Shows the dialog centred on the screen and runs it until OK, Cancel,
  // Escape or the close box ends it.
  void Run();

  // For tests: shows the dialog centred on the screen and returns once its
  // window is mapped; the window's X id.
  unsigned long Show();

  // The density the dialog is laid out at.
  int32_t Dpi() const;

  // Where Control is, in the window's pixels, as the toolkit has it now, and
  // the pixel size of the text it shows (its caption, or the text in it; 0
  // for the scroll bar and the picture box).
  struct TPlaced {
    TRect Rect;
    int32_t FontSize = 0;
  };
  TPlaced Placed(TDialogControl Control) const;

 private:
  std::unique_ptr<TFltkDialog> Dialog;
};

// Shows the dialog and runs it; see TFltkSettingsDialog::Run.
void RunFltkSettingsDialog(TSettingsFile& File);

}  // namespace Kestrino
