// The geodesic-sphere builder.
#include <vector>

#include "base/Fault.h"
#include "geometry/ModelBuild.h"

namespace Kestrino {
namespace {

// A triangle side split in this level whose second face has not come yet:
// A to B as the first face runs through it, and the vertex made at its middle.
struct TEdgeMidpoint {
  int32_t A, B, Mid;
};

// The middle vertex of side A-B: found among the sides already split (the
// neighbour runs through it as B-A) and then dropped from the list, or made
// on the unit sphere and listed. The list holds only the border between the
// faces split so far and the rest, so searching it from the end stays cheap.
int32_t SplitSide(T3DModel& AModel, std::vector<TEdgeMidpoint>& Open, int32_t A, int32_t B) {
  for (size_t K = Open.size(); K-- > 0;) {
    if (Open[K].A == B && Open[K].B == A) {
      const int32_t Mid = Open[K].Mid;
      Open[K] = Open.back();
      Open.pop_back();
      return Mid;
    }
  }
  const int32_t Mid = static_cast<int32_t>(AModel.Vertices.size());
  TVertex V;
  V.Position = UnitVector(MidPoint(AModel.Vertices[A].Position, AModel.Vertices[B].Position));
  AModel.Vertices.push_back(V);
  Open.push_back({A, B, Mid});
  return Mid;
}

}  // namespace

void BuildGeoSphere(T3DModel& AModel, uint8_t AStartPlatonic, uint8_t ALevels, double ARadius,
                    uint32_t AColor, bool ASmooth, bool AMakeEdges) {
  if (AStartPlatonic == 2 || AStartPlatonic >= 4) {
    ReportFault("AStartPlatonic must have triangular faces");
    return;
  }
  Trap("Exception in BuildGeoSphere Method", [&] {
    BuildPlatonicSolid(AModel, AStartPlatonic, 0xFFFFFF, 1.0, false);
    for (TVertex& V : AModel.Vertices) V.Position = UnitVector(V.Position);

    std::vector<TEdgeMidpoint> Open;
    for (int Level = 0; Level < ALevels; ++Level) {
      Open.clear();
      const size_t N = AModel.Faces.size();
      AModel.Faces.reserve(4 * N);
      for (size_t F = 0; F < N; ++F) {
        const int32_t I0 = AModel.Faces[F].Indices[0];
        const int32_t I1 = AModel.Faces[F].Indices[1];
        const int32_t I2 = AModel.Faces[F].Indices[2];
        const int32_t M0 = SplitSide(AModel, Open, I0, I1);
        const int32_t M1 = SplitSide(AModel, Open, I1, I2);
        const int32_t M2 = SplitSide(AModel, Open, I2, I0);
        // Four triangles with the winding of the one they replace.
        for (const auto& Tri : {std::vector<int32_t>{M0, I1, M1}, {M2, M1, I2}, {M0, M1, M2}}) {
          TFace Face;
          Face.Indices = Tri;
          AModel.Faces.push_back(std::move(Face));
        }
        AModel.Faces[F].Indices = {I0, M0, M2};
      }
    }

    for (TVertex& V : AModel.Vertices) ScaleVectorP(V.Position, ARadius);
    const THSL Color = RGBToHSL(SwapRedBlue(AColor));
    for (TFace& F : AModel.Faces) {
      F.Smooth = ASmooth;
      F.Color = Color;
    }
    AModel.FaceNormal();
    AModel.BoundingSphere.Center = ZeroVector;
    AModel.BoundingSphere.Radius = ARadius;
    AModel.ComputeVertexNormals();
    if (AMakeEdges) AModel.AssignEdges();
    AModel.ComputeFaceCenters();
  });
}

}  // namespace Kestrino
