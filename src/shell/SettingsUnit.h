// The settings dialog's logic, written once for every front end.
//
// The dialog edits the settings and shows one ball, rendered by the saver's
// own renderer in the chosen mode: supersampled 4 times in the shaded modes,
// plain in wireframe, as large as the picture box (which grows with the
// dialog's pixel density). OK saves the settings file and closes; Cancel and
// the close box close without writing. A front end makes the controls
// (TSettingsControls) from DialogLayout.h, each by its kind, and hands their
// events to ControlClicked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "render/Bitmap.h"
#include "render/World3D.h"
#include "shell/DialogLayout.h"
#include "shell/RenderMode.h"
#include "shell/SaverSettings.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

// The dialog's controls, as the logic needs them. A setting's control is
// the one its row of SettingsTable names, of the kind it gives; each shows
// its row's Designed value until the logic sets another.
class TSettingsControls {
 public:
  virtual ~TSettingsControls() = default;
  // Shows Value in Setting's control without running any handler: a spin
  // field's number or the scroll bar's position pulled into the setting's
  // range; the radio button of Value checked and the others unchecked, or
  // the choice's item Value, where Value is within the range. Returns
  // whether the value the control holds changed (a button not checked
  // before, a position pulled or moved).
  virtual bool SetValue(TSettingId Setting, int32_t Value) = 0;
  // The value Setting's control holds: a spin field's text as
  // SpinFieldValue reads it in the setting's range, the scroll bar's
  // position, the value of the radio button checked, the choice's item.
  virtual int32_t Value(TSettingId Setting) = 0;
  // Shows Text in the label of Setting's row (its Label).
  virtual void SetLabel(TSettingId Setting, const std::string& Text) = 0;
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

// The dialog's logic. It loads the settings from the settings file on
// creation, edits them in its own TSettings, and owns its preview world.
class TSettingsForm {
 public:
  TSettingsForm(TSettingsFile& AFile, TSettingsControls& AControls)
      : File(AFile), Controls(AControls) {}

  // Builds the preview world and ball at the picture box's side, draws it
  // once in Gouraud, then loads the settings into the controls and checks
  // the render mode's button (which redraws the ball in that mode).
  void FormCreate();

  // The picture box changed its side (the dialog moved to a screen of
  // another pixel density): builds the preview anew at the new side and
  // draws the ball in the mode it was drawn in. After FormCreate.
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
  // After FormCreate.
  void ShowBall(TRenderMode Mode);

  // The user clicked or changed Control: runs its handler, if it has one (a
  // radio button, the scroll bar, OK and Cancel).
  void ControlClicked(TDialogControl Control);

  // The settings as the dialog holds them: loaded by FormCreate, changed by
  // the handlers.
  const TSettings& Settings() const { return Edited; }
  // The preview's world. After FormCreate.
  const T3DWorld& Preview() const { return *World; }

 private:
  // Shows Setting as loaded in its control, running the handler a change
  // of the control runs.
  void ShowLoaded(const TSettingInfo& Setting);
  // Sets the world's switches for Mode (supersampling 4 in the shaded
  // modes) and shows the ball in it.
  void DrawInMode(TRenderMode Mode);
  // Draws the ball in Mode and makes it the setting.
  void ChooseMode(TRenderMode Mode);

  TSettingsFile& File;
  TSettingsControls& Controls;
  TSettings Edited;
  std::unique_ptr<T3DWorld> World;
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
