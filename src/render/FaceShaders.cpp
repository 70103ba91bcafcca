// Face lighting and the three face shaders, which split a face into a fan of
// triangles for the fillers.
#include <algorithm>

#include "base/Fault.h"
#include "base/Numeric.h"
#include "render/ColorConv.h"
#include "render/FaceVisibility.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

// The fan of a face with indices I0..In-1: (I0, I1, I2), (I0, I3, I2),
// (I0, I3, I4), ... Every triangle shares I0 and the windings alternate,
// which the fillers do not mind. Make(k, Point) builds the filler point of
// corner k; Fill(Tri) draws one triangle.
template <class TPoint, class TMake, class TFill>
void Fan(const TFace& Face, TMake&& Make, TFill&& Fill) {
  const size_t N = Face.Indices.size();
  if (N < 3) return;
  TPoint Tri[3];
  Make(0, Tri[0]);
  Make(1, Tri[1]);
  for (size_t J = 0; J + 2 < N; ++J) {
    Make(J + 2, Tri[J % 2 == 0 ? 2 : 1]);
    Fill(Tri);
  }
}

}  // namespace

inline uint32_t T3DWorld::TPixelMemo::Convert(THSL Colour) {
  const uint32_t K =
      1u << 24 | uint32_t{Colour.Lightness} << 16 | uint32_t{Colour.Saturation} << 8 | Colour.Hue;
  const uint32_t Slot = (Colour.Lightness ^ uint32_t{Colour.Hue} << 1 ^ Colour.Saturation) % Size;
  if (Key[Slot] != K) {
    Key[Slot] = K;
    Pixel[Slot] = HSLToRGB(Colour);
  }
  return Pixel[Slot];
}

uint8_t T3DWorld::VertexLight(const TVertex& V) const {
  const TVector L = UnitVector(SubVector(LightPosition, V.Position));
  const double C = DotProduct(V.Normal, L);
  if (C < 0) return Ambient;
  // Formed wide, so that it cannot wrap before the cap.
  return static_cast<uint8_t>(std::min<int32_t>(255, Nearest(Diffuse * C) + Ambient));
}

uint8_t T3DWorld::FlatLight(const TFace& F) const {
  const TVector L = UnitVector(SubVector(LightPosition, F.Center));
  double C = DotProduct(F.Normal, L);
  if (C < 0) C = 0;
  return static_cast<uint8_t>(std::min<int32_t>(255, Trunc(Diffuse * C) + Ambient));
}

void T3DWorld::FlatFace(int32_t ModelIndex, int32_t FaceIndex) {
  Trap("Exception in World FlatFace Method", [&] {
    T3DModel& Model = Models[ModelIndex];
    TFace& Face = Model.Faces[FaceIndex];
    Face.Color.Lightness = FlatLight(Face);
    const uint32_t Color = HSLToRGB(Face.Color);
    const float Factor = SuperFactor;
    Fan<TScreenPoint>(
        Face,
        [&](size_t K, TScreenPoint& P) {
          const TVertex& V = Model.Vertices[Face.Indices[K]];
          P = {Factor * V.ScreenX, Factor * V.ScreenY};
        },
        [&](const TScreenPoint(&Tri)[3]) { FlatPoly(MaxDrawX(), MaxDrawY(), Tri, Color); });
  });
}

inline TGouraudPoint T3DWorld::GouraudCorner(const T3DModel& Model, TFace& Face, size_t K) {
  const TVertex& V = Model.Vertices[Face.Indices[K]];
  Face.Color.Lightness = V.Intensity;
  const float Factor = SuperFactor;
  return {Factor * V.ScreenX, Factor * V.ScreenY, GouraudPixels.Convert(Face.Color)};
}

void T3DWorld::GouraudFace(int32_t ModelIndex, int32_t FaceIndex) {
  Trap("Exception in World GouraudFace Method", [&] {
    T3DModel& Model = Models[ModelIndex];
    TFace& Face = Model.Faces[FaceIndex];
    Fan<TGouraudPoint>(
        Face, [&](size_t K, TGouraudPoint& P) { P = GouraudCorner(Model, Face, K); },
        [&](const TGouraudPoint(&Tri)[3]) { GouraudPoly(MaxDrawX(), MaxDrawY(), Tri); });
  });
}

void T3DWorld::PhongFace(int32_t ModelIndex, int32_t FaceIndex) {
  Trap("Exception in World PhongFace Method", [&] {
    const T3DModel& Model = Models[ModelIndex];
    const TFace& Face = Model.Faces[FaceIndex];
    const float Factor = SuperFactor;
    // Light and view vectors at the face centre, once per face; the filler
    // normalises them.
    const TVectorS Light = VectorToSingle(SubVector(LightPosition, Face.Center));
    const TVectorS View = VectorToSingle(SubVector(Face.Center, Camera.Position));
    Fan<TPhongPoint>(
        Face,
        [&](size_t K, TPhongPoint& P) {
          const TVertex& V = Model.Vertices[Face.Indices[K]];
          P.X = Factor * V.ScreenX;
          P.Y = Factor * V.ScreenY;
          P.Normal = VectorToSingle(V.Normal);
          if (K == 0) {
            P.LightVector = Light;
            P.ViewVector = View;
          }
        },
        [&](const TPhongPoint(&Tri)[3]) {
          PhongPoly(MaxDrawX(), MaxDrawY(), Tri, Face.Color.Hue, Face.Color.Saturation, Diffuse,
                    Ambient, Model.SpecularIntensity, Model.SpecularExponent);
        });
  });
}

// Each face's shader, and a triangle's Gouraud corners, decided in the
// order the faces were found, where their vertices are near each other in
// memory: drawing far to near then reads one small record a face instead of
// the face, its index list and its vertices, scattered over the models.
// None of it changes while the faces are drawn, in one pass or band by band.
void T3DWorld::PlanFaces(const TVisibleIndexArray& List) {
  PlanBase.resize(Models.size());
  size_t Total = 0;
  for (size_t J = 0; J < Models.size(); ++J) {
    PlanBase[J] = Total;
    Total += Models[J].Faces.size();
  }
  if (Plans.size() < Total) Plans.resize(Total);
  for (const TVisibleIndex& Entry : List) {
    T3DModel& Model = Models[Entry.ModelIndex];
    TFace& Face = Model.Faces[Entry.FaceIndex];
    TFacePlan& Plan = Plans[PlanBase[Entry.ModelIndex] + Entry.FaceIndex];
    const bool InFront = std::all_of(Face.Indices.begin(), Face.Indices.end(),
                                     [&](int32_t I) { return Model.Vertices[I].Projected; });
    if (!InFront) {
      Plan.Shader = fsSkip;
    } else if (!Face.Smooth) {
      Plan.Shader = fsFlat;
    } else if (!PhongShading) {
      Plan.Shader = fsGouraud;
    } else {
      // Per-pixel Phong only where the light, mirrored at the face centre,
      // heads for the camera within about 32 degrees (cosine 0.85).
      Plan.Shader = HighlightInView(Face.Normal, SubVector(LightPosition, Face.Center),
                                    SubVector(Face.Center, Camera.Position))
                        ? fsPhong
                        : fsGouraud;
    }
    // A Gouraud triangle's corners, as GouraudFace makes them; other faces
    // are shaded from the face itself.
    Plan.Corners = Plan.Shader == fsGouraud && Face.Indices.size() == 3;
    if (Plan.Corners) {
      for (int K = 0; K < 3; ++K) Plan.Tri[K] = GouraudCorner(Model, Face, K);
    }
  }
}

}  // namespace Kestrino
