#include "shell/SettingsUnit.h"

#include <algorithm>

#include "base/IntegerText.h"
#include "shell/BallLook.h"
#include "shell/Monitors.h"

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
  G.World = std::make_unique<T3DWorld>();
  BuildPreviewWorld(*G.World, Controls.FaceColor(), Controls.PictureSide());
  G.World->Render();
  Controls.ShowPicture(G.World->Bitmap);

  LoadSettings(G, File);
  Controls.SetSizeValue(G.Radius);
  Controls.SetNumBallsValue(G.NumBalls);
  // A stored value outside 10..100 comes back pulled into range.
  if (Controls.SetRestitutionPosition(G.Restitution)) RestScrollBarChange();
  Controls.SetRestitutionLabel(RestitutionText(G.Restitution));
  // A stored value beyond the last item shows as the default's item, and OK
  // then saves that value, 0: the setting is read the same way wherever it
  // is used (MonitorModeOf).
  Controls.SetMonitorsChoice(MonitorModeOf(G.Monitors));

  // Checking a button that was not checked runs its handler, as a click
  // would; Gouraud is checked from the start, so it redraws nothing.
  static constexpr void (TSettingsForm::*Handlers[])() = {
      &TSettingsForm::FlatRadioButtonClick, &TSettingsForm::GouraudRadioButtonClick,
      &TSettingsForm::PhongRadioButtonClick, &TSettingsForm::WireRadioButtonClick};
  // A byte beyond wireframe draws as Gouraud and stays as it is until a
  // button is clicked.
  if (G.RenderMode <= mdWireframe) {
    const TRenderMode Button = RenderModeOf(G.RenderMode);
    if (!Controls.IsChecked(Button)) {
      Controls.Check(Button);
      (this->*Handlers[Button])();
    }
  }
}

void TSettingsForm::FlatRadioButtonClick() { ChooseMode(mdFlat); }

void TSettingsForm::GouraudRadioButtonClick() { ChooseMode(mdGouraud); }

void TSettingsForm::PhongRadioButtonClick() { ChooseMode(mdPhong); }

void TSettingsForm::WireRadioButtonClick() { ChooseMode(mdWireframe); }

void TSettingsForm::PictureResized() {
  BuildPreviewWorld(*G.World, Controls.FaceColor(), Controls.PictureSide());
  // A byte beyond wireframe has the ball drawn in Gouraud, as on opening.
  DrawInMode(RenderModeOf(G.RenderMode));
}

void TSettingsForm::DrawInMode(TRenderMode Mode) {
  const TRenderSwitches Switches = RenderSwitches(Mode);
  G.World->SetSuperSample(SuperSampleLevel(Mode, 4));
  G.World->PhongShading = Switches.PhongShading;
  G.World->Wireframe = Switches.Wireframe;
  ShowBall(Mode);
}

void TSettingsForm::ChooseMode(TRenderMode Mode) {
  DrawInMode(Mode);
  G.RenderMode = Mode;
}

void TSettingsForm::RestScrollBarChange() {
  G.Restitution = static_cast<uint8_t>(Controls.RestitutionPosition());
  Controls.SetRestitutionLabel(RestitutionText(G.Restitution));
}

void TSettingsForm::OKBitBtnClick() {
  G.Radius = Controls.SizeValue();
  G.NumBalls = Controls.NumBallsValue();
  G.Monitors = static_cast<uint8_t>(Controls.MonitorsChoice());
  try {
    SaveSettings(G, File);
  } catch (const ESettingsWriteError& E) {
    Controls.ShowError(E.what());
    return;
  }
  Controls.Close();
}

void TSettingsForm::CancelBitBtnClick() { Controls.Close(); }

void TSettingsForm::ShowBall(TRenderMode Mode) {
  const TRenderSwitches Switches = RenderSwitches(Mode);
  G.World->ClearBitmap();
  // The wireframe draws no faces: their flags stay for the next mode.
  if (!Switches.Wireframe) {
    for (TFace& F : G.World->Models[0].Faces) F.Smooth = Switches.Smooth;
  }
  G.World->Render();
  Controls.ShowPicture(G.World->Bitmap);
}

}  // namespace Kestrino
