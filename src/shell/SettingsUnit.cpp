#include "shell/SettingsUnit.h"

#include <algorithm>

#include "base/IntegerText.h"
#include "shell/BallLook.h"

namespace Kestrino {

int32_t SpinFieldValue(std::string_view Text, TIntRange Range) {
  const std::optional<int32_t> Value = ParseInteger(Text);
  return Value ? std::clamp(*Value, Range.Min, Range.Max) : Range.Min;
}

std::string RestitutionText(int32_t Restitution) {
  // Appended rather than "%" + ..., which trips a false -Wrestrict in GCC 12.
  std::string Text = "%";
  Text += std::to_string(Restitution);
  return Text;
}

void BuildPreviewWorld(T3DWorld& World, uint32_t BackgroundColor, int32_t Side) {
  World.SetViewport({0, 0, Side, Side});
  World.BackgroundColor = BackgroundColor;
  World.ClearBitmap();
  World.BandRows = T3DWorld::CacheBandRows;
  World.SetSuperSample(4);
  World.LightPosition = {500, -800, -1000};
  World.Diffuse = 80;
  World.Ambient = 60;
  World.Camera.Position = {0, 0, -1100};
  World.Camera.NearDistance = 100.0;
  World.Camera.FarDistance = 10000.0;
  World.Camera.Focal = ScaleRounded(600, Side, PreviewSide);
  World.Camera.SetupFrustum();

  World.Models.assign(1, T3DModel());
  T3DModel& Ball = World.Models[0];
  BuildBall(Ball, 3, 100.0);
  // Unlike the saver's balls, this one is not turned to face the camera: its
  // halves show as upper and lower.
  Ball.Rotate(0, 0.20943951023931956);  // pi / 15
}

void TSettingsForm::FormCreate() {
  World = std::make_unique<T3DWorld>();
  BuildPreviewWorld(*World, Controls.FaceColor(), Controls.PictureSide());
  World->Render();
  Controls.ShowPicture(World->Bitmap);

  LoadSettings(Edited, File);
  for (const TSettingInfo& S : SettingsTable) ShowLoaded(S);
}

void TSettingsForm::ShowLoaded(const TSettingInfo& S) {
  const int32_t Value = S.Field.Get(Edited);
  switch (S.Kind()) {
    case ckSpinField:
      // Pulled into the range, which OK then saves.
      Controls.SetValue(S.Id, Value);
      return;
    case ckScrollBar:
      // A stored value outside the range comes back pulled into it, through
      // the change handler.
      if (Controls.SetValue(S.Id, Value)) ControlClicked(S.Control);
      Controls.SetLabel(S.Id, RestitutionText(S.Field.Get(Edited)));
      return;
    case ckRadioButton:
      // Checking a button that was not checked runs its handler, as a click
      // would; the designed one (Gouraud) is checked from the start, so it
      // redraws nothing. A byte beyond the last button draws as Gouraud and
      // stays as it is until a button is clicked.
      if (InRange(Value, S.Range) && Controls.SetValue(S.Id, Value)) {
        ControlClicked(RadioControl(S, Value));
      }
      return;
    case ckChoice:
      // A stored value beyond the last item shows as the default's item,
      // and OK then saves that value: the setting is read the same way
      // wherever it is used (MonitorModeOf).
      Controls.SetValue(S.Id, InRange(Value, S.Range) ? Value : S.Default);
      return;
    default:
      return;
  }
}

void TSettingsForm::ControlClicked(TDialogControl Control) {
  const TControlKind Kind = DialogLayout[Control].Kind;
  if (Kind == ckDefaultButton) return OKBitBtnClick();
  if (Kind == ckCancelButton) return CancelBitBtnClick();
  const std::optional<TSettingId> Setting = SettingOfControl(Control);
  if (!Setting) return;
  const TSettingInfo& S = SettingsTable[*Setting];
  if (Kind == ckScrollBar) {
    S.Field.Set(Edited, Controls.Value(S.Id));
    Controls.SetLabel(S.Id, RestitutionText(S.Field.Get(Edited)));
  } else if (Kind == ckRadioButton) {
    // The radio buttons are the render modes'.
    ChooseMode(RenderModeOf(static_cast<uint8_t>(RadioValue(S, Control))));
  }
}

void TSettingsForm::FlatRadioButtonClick() { ChooseMode(mdFlat); }

void TSettingsForm::GouraudRadioButtonClick() { ChooseMode(mdGouraud); }

void TSettingsForm::PhongRadioButtonClick() { ChooseMode(mdPhong); }

void TSettingsForm::WireRadioButtonClick() { ChooseMode(mdWireframe); }

void TSettingsForm::RestScrollBarChange() { ControlClicked(dcRestitutionScroll); }

void TSettingsForm::PictureResized() {
  BuildPreviewWorld(*World, Controls.FaceColor(), Controls.PictureSide());
  // A byte beyond wireframe has the ball drawn in Gouraud, as on opening.
  DrawInMode(RenderModeOf(Edited.RenderMode));
}

void TSettingsForm::DrawInMode(TRenderMode Mode) {
  const TRenderSwitches Switches = RenderSwitches(Mode);
  World->SetSuperSample(SuperSampleLevel(Mode, 4));
  World->PhongShading = Switches.PhongShading;
  World->Wireframe = Switches.Wireframe;
  ShowBall(Mode);
}

void TSettingsForm::ChooseMode(TRenderMode Mode) {
  DrawInMode(Mode);
  Edited.RenderMode = Mode;
}

void TSettingsForm::OKBitBtnClick() {
  // The scroll bar and the radio buttons set theirs as they change.
  for (const TSettingInfo& S : SettingsTable) {
    if (S.Kind() == ckSpinField || S.Kind() == ckChoice) {
      S.Field.Set(Edited, Controls.Value(S.Id));
    }
  }
  try {
    SaveSettings(Edited, File);
  } catch (const ESettingsWriteError& E) {
    Controls.ShowError(E.what());
    return;
  }
  Controls.Close();
}

void TSettingsForm::CancelBitBtnClick() { Controls.Close(); }

void TSettingsForm::ShowBall(TRenderMode Mode) {
  const TRenderSwitches Switches = RenderSwitches(Mode);
  World->ClearBitmap();
  // The wireframe draws no faces: their flags stay for the next mode.
  if (!Switches.Wireframe) {
    for (TFace& F : World->Models[0].Faces) F.Smooth = Switches.Smooth;
  }
  World->Render();
  Controls.ShowPicture(World->Bitmap);
}

}  // namespace Kestrino
