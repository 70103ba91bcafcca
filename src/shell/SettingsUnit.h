// The settings dialog's logic, written once for every front end.
//
// The dialog edits the settings and shows one ball, rendered by the saver's
// own renderer in the chosen mode: supersampled 4 times in the shaded modes,
// plain in wireframe, as large as the picture box (which grows with the
// dialog's pixel density). OK saves the settings file and closes; Cancel and
// the close box close without writing. A front end lays out the controls
// (TSettingsControls, at the places DialogLayout.h gives) and calls the
// handlers below for their events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "render/Bitmap.h"
#include "shell/DialogLayout.h"
#include "shell/RenderMode.h"
#include "shell/SaverGlobals.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

// The dialog's controls, as the logic needs them. The spin fields pull a
// value set from outside into their ranges (RadiusRange, NumBallsRange) and
// read their text by SpinFieldValue; the scroll bar pulls its position into
// RestitutionRange.
class TSettingsControls {
 public:
  virtual ~TSettingsControls() = default;
  virtual void SetSizeValue(int32_t Value) = 0;
  virtual int32_t SizeValue() = 0;
  virtual void SetNumBallsValue(int32_t Value) = 0;
  virtual int32_t NumBallsValue() = 0;
  // Sets the scroll bar's position; returns whether the position changed
  // (the front end then does not call RestScrollBarChange itself).
  virtual bool SetRestitutionPosition(int32_t Position) = 0;
  virtual int32_t RestitutionPosition() = 0;
  virtual void SetRestitutionLabel(const std::string& Text) = 0;
  // The render mode's radio button.
  virtual bool IsChecked(TRenderMode Button) = 0;
  // Checks Button and unchecks the others, without running any handler.
  virtual void Check(TRenderMode Button) = 0;
  // The Monitors choice: the index of its item, 0 to 2, which is the
  // setting's value (TMonitorMode).
  virtual void SetMonitorsChoice(int32_t Index) = 0;
  virtual int32_t MonitorsChoice() = 0;
  // The dialog's own colour (a Windows colour, 0x00BBGGRR).
  virtual uint32_t FaceColor() = 0;
  // The picture box's side, in pixels.
  virtual int32_t PictureSide() = 0;
  // Draws Picture into the picture box at (0, 0).
  virtual void ShowPicture(const TBitmap& Picture) = 0;
  // Shows Message in a modal message box.
  virtual void ShowError(const std::string& Message) = 0;
  virtual void Close() = 0;
};

// The number a spin field's Text stands for: the value ParseInteger reads
// (the settings file's forms: "+7", "0x7" and "$7" are all 7) pulled into
// Range; Range.Min when the text is not a valid number.
int32_t SpinFieldValue(std::string_view Text, TIntRange Range);

// The restitution as the label shows it: the percent sign, then the value.
std::string RestitutionText(int32_t Restitution);

class TSettingsForm {
 public:
  TSettingsForm(TSaverGlobals& AG, TSettingsFile& AFile, TSettingsControls& AControls)
      : G(AG), File(AFile), Controls(AControls) {}

  // Builds the preview world and ball at the picture box's side, draws it
  // once in Gouraud, then loads the settings into the controls and checks
  // the render mode's button (which redraws the ball in that mode).
  void FormCreate();

  // The picture box changed its side (the dialog moved to a screen of
  // another pixel density): builds the preview anew at the new side and
  // draws the ball in the mode it was drawn in.
  void PictureResized();

  void FlatRadioButtonClick();
  void GouraudRadioButtonClick();
  void PhongRadioButtonClick();
  void WireRadioButtonClick();
  void RestScrollBarChange();
  // Saves and closes; a write failure shows its message and keeps the dialog.
  void OKBitBtnClick();
  void CancelBitBtnClick();
  // Renders the ball in Mode, as the world's switches are set, and shows it.
  void ShowBall(TRenderMode Mode);

 private:
  // Sets the world's switches for Mode (supersampling 4 in the shaded
  // modes) and shows the ball in it.
  void DrawInMode(TRenderMode Mode);
  // Draws the ball in Mode and makes it the setting.
  void ChooseMode(TRenderMode Mode);

  TSaverGlobals& G;
  TSettingsFile& File;
  TSettingsControls& Controls;
};

// The picture box's side at 96 dpi.
inline constexpr int32_t PreviewSide =
    DialogLayout[dcPicture].Rect.Right - DialogLayout[dcPicture].Rect.Left;

// The preview world as the dialog builds it, on a Side x Side picture of the
// given background colour: supersampling 4, the saver's ball (BallLook.h) of
// radius 100, tilted by pi/15 about x, not yet rendered. The camera's
// projection distance grows with Side, so that the ball fills the same share
// of any side; at PreviewSide the picture is the one the dialog has always
// shown.
void BuildPreviewWorld(T3DWorld& World, uint32_t BackgroundColor, int32_t Side = PreviewSide);

}  // namespace Kestrino
