// The settings dialog's preview ball in each render mode, compared with
// committed pictures pixel for pixel. Set KESTRINO_UPDATE_GOLDENS=1 to
// rewrite them, and look at every picture before committing it.
#include <gtest/gtest.h>

#include "Golden.h"
#include "base/Fault.h"
#include "geometry/ModelBuild.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

// The dialog's colour behind the ball.
constexpr uint32_t ButtonFace = 0xC0C0C0;

// The preview world as the dialog builds it: a 113 x 113 picture, an
// octahedron split three times into a ball of radius 100, its lower half
// light and its upper half in the ball colour, tilted by pi/15 about x.
void BuildPreview(T3DWorld& World) {
  World.SetViewport({0, 0, 113, 113});
  World.BackgroundColor = ButtonFace;
  World.ClearBitmap();
  World.SetSuperSample(4);
  World.LightPosition = {500, -800, -1000};
  World.Diffuse = 80;
  World.Ambient = 60;
  World.Camera.Position = {0, 0, -1100};
  World.Camera.NearDistance = 100;
  World.Camera.FarDistance = 10000;
  World.Camera.Focal = 600;
  World.Camera.SetupFrustum();
  World.Models.assign(1, T3DModel());
  T3DModel& Ball = World.Models[0];
  BuildGeoSphere(Ball, 1, 3, 100, 0xAAAAE8, true, true);
  Ball.Color = SwapRedBlue(0xFF0000);
  Ball.SpecularIntensity = 60;
  Ball.SpecularExponent = 40;
  for (TFace& F : Ball.Faces) {
    if (F.Center.y > 0) F.Color = RGBToHSL(SwapRedBlue(0xFCDDDD));
  }
  for (TEdge& E : Ball.Edges) {
    const double Y = MidPoint(Ball.Vertices[E.V1].Position, Ball.Vertices[E.V2].Position).y;
    E.Color = SwapRedBlue(Y > 0 ? 0xDD2222 : 0x2222DD);
  }
  Ball.Rotate(0, 0.20943951023931956);
}

struct TMode {
  const char* Name;
  bool Flat, Phong, Wireframe;
};

class GoldenPreview : public ::testing::TestWithParam<TMode> {};

TEST_P(GoldenPreview, MatchesTheCommittedPicture) {
  const TMode Mode = GetParam();
  TFaultRecorder Faults;
  T3DWorld World;
  BuildPreview(World);
  // What the mode's radio button does, then the redraw.
  World.Wireframe = Mode.Wireframe;
  World.PhongShading = Mode.Phong;
  World.SetSuperSample(Mode.Wireframe ? 0 : 4);
  World.ClearBitmap();
  if (!Mode.Wireframe) {
    for (TFace& F : World.Models[0].Faces) F.Smooth = !Mode.Flat;
  }
  World.Render();
  EXPECT_TRUE(Faults.Texts.empty());
  EXPECT_TRUE(MatchesGolden(World.Bitmap, std::string("preview-") + Mode.Name));
}

INSTANTIATE_TEST_SUITE_P(Modes, GoldenPreview,
                         ::testing::Values(TMode{"flat", true, false, false},
                                           TMode{"gouraud", false, false, false},
                                           TMode{"phong", false, true, false},
                                           TMode{"wireframe", false, false, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Kestrino
