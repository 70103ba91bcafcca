#include "shell/BallLook.h"

#include "geometry/ModelBuild.h"
#include "render/ColorConv.h"

namespace Kestrino {

void BuildBall(T3DModel& M, uint8_t Levels, double Radius) {
  BuildGeoSphere(M, 1, Levels, Radius, BallColor, true, true);
  M.Color = SwapRedBlue(BallModelColor);
  M.SpecularIntensity = BallSpecularIntensity;
  M.SpecularExponent = BallSpecularExponent;
  // A face whose centre lies exactly on y = 0 keeps the upper colour, and so
  // does an edge whose middle does.
  const THSL Lower = RGBToHSL(SwapRedBlue(BallLowerColor));
  for (TFace& F : M.Faces) {
    if (F.Center.y > 0) F.Color = Lower;
  }
  for (TEdge& E : M.Edges) {
    const double Y = MidPoint(M.Vertices[E.V1].Position, M.Vertices[E.V2].Position).y;
    E.Color = SwapRedBlue(Y > 0 ? BallLowerEdgeColor : BallUpperEdgeColor);
  }
}

}  // namespace Kestrino
