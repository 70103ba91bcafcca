#include "shell/SettingsUnit.h"

#include <algorithm>

#include "base/IntegerText.h"
#include "geometry/ModelBuild.h"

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

void BuildPreviewWorld(T3DWorld& World, uint32_t BackgroundColor) {
  World.SetViewport({0, 0, 113, 113});
  World.BackgroundColor = BackgroundColor;
  World.ClearBitmap();
  World.SetSuperSample(4);
  World.LightPosition = {500, -800, -1000};
  World.Diffuse = 80;
  World.Ambient = 60;
  World.Camera.Position = {0, 0, -1100};
  World.Camera.NearDistance = 100.0;
  World.Camera.FarDistance = 10000.0;
  World.Camera.Focal = 600;
  World.Camera.SetupFrustum();

  World.Models.assign(1, T3DModel());
  T3DModel& Ball = World.Models[0];
  BuildGeoSphere(Ball, 1, 3, 100.0, 0xAAAAE8, true, true);
  Ball.Color = SwapRedBlue(0xFF0000);
  Ball.SpecularIntensity = 60;
  Ball.SpecularExponent = 40;
  // The two colours of the saver's balls. Unlike those, this ball is not
  // turned to face the camera: its halves show as upper and lower.
  const THSL Lower = RGBToHSL(SwapRedBlue(0xFCDDDD));
  for (TFace& F : Ball.Faces) {
    if (F.Center.y > 0) F.Color = Lower;
  }
  for (TEdge& E : Ball.Edges) {
    const double Y = MidPoint(Ball.Vertices[E.V1].Position, Ball.Vertices[E.V2].Position).y;
    E.Color = SwapRedBlue(Y > 0 ? 0xDD2222 : 0x2222DD);
  }
  Ball.Rotate(0, 0.20943951023931956);  // pi / 15
}

void TSettingsForm::FormCreate() {
  G.World = std::make_unique<T3DWorld>();
  BuildPreviewWorld(*G.World, Controls.FaceColor());
  G.World->Render();
  Controls.ShowPicture(G.World->Bitmap);

  LoadSettings(G, File);
  Controls.SetSizeValue(G.Radius);
  Controls.SetNumBallsValue(G.NumBalls);
  // A stored value outside 10..100 comes back pulled into range.
  if (Controls.SetRestitutionPosition(G.Restitution)) RestScrollBarChange();
  Controls.SetRestitutionLabel(RestitutionText(G.Restitution));

  // Checking a button that was not checked runs its handler, as a click
  // would; Gouraud is checked from the start, so it redraws nothing.
  static constexpr void (TSettingsForm::*Handlers[])() = {
      &TSettingsForm::FlatRadioButtonClick, &TSettingsForm::GouraudRadioButtonClick,
      &TSettingsForm::PhongRadioButtonClick, &TSettingsForm::WireRadioButtonClick};
  if (G.RenderMode <= sbWireframe) {
    const TShadingButton Button = static_cast<TShadingButton>(G.RenderMode);
    if (!Controls.IsChecked(Button)) {
      Controls.Check(Button);
      (this->*Handlers[Button])();
    }
  }
}

void TSettingsForm::FlatRadioButtonClick() {
  G.World->SetSuperSample(4);
  G.World->Wireframe = false;
  ShowBall();
  G.RenderMode = 0;
}

void TSettingsForm::GouraudRadioButtonClick() {
  G.World->SetSuperSample(4);
  G.World->PhongShading = false;
  G.World->Wireframe = false;
  ShowBall();
  G.RenderMode = 1;
}

void TSettingsForm::PhongRadioButtonClick() {
  G.World->SetSuperSample(4);
  G.World->PhongShading = true;
  G.World->Wireframe = false;
  ShowBall();
  G.RenderMode = 2;
}

void TSettingsForm::WireRadioButtonClick() {
  G.World->Wireframe = true;
  G.World->SetSuperSample(0);
  ShowBall();
  G.RenderMode = 3;
}

void TSettingsForm::RestScrollBarChange() {
  G.Restitution = static_cast<uint8_t>(Controls.RestitutionPosition());
  Controls.SetRestitutionLabel(RestitutionText(G.Restitution));
}

void TSettingsForm::OKBitBtnClick() {
  G.Radius = Controls.SizeValue();
  G.NumBalls = Controls.NumBallsValue();
  try {
    SaveSettings(G, File);
  } catch (const ESettingsWriteError& E) {
    Controls.ShowError(E.what());
    return;
  }
  Controls.Close();
}

void TSettingsForm::CancelBitBtnClick() { Controls.Close(); }

void TSettingsForm::ShowBall() {
  const bool Flat = Controls.IsChecked(sbFlat);
  G.World->ClearBitmap();
  if (!G.World->Wireframe) {
    for (TFace& F : G.World->Models[0].Faces) F.Smooth = !Flat;
  }
  G.World->Render();
  Controls.ShowPicture(G.World->Bitmap);
}

}  // namespace Kestrino
