// The Phong filler: corner normals interpolated across the triangle and
// renormalised at every pixel, lit there with ambient, diffuse and specular
// terms, and turned into a pixel of the face's hue and saturation.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "render/ColorConv.h"
#include "render/PhongLight.h"
#include "render/TriangleWalk.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

// A normal component stepped or offset in Singles: From + N x Step, the
// expression in double, rounded once.
inline float Offset(float From, double N, float Step) {
  return static_cast<float>(double(From) + N * Step);
}

struct TPhongFill {
  using TCorner = TPhongPoint;

  struct TEdge {
    float X, Step;
    TVectorS N, DN;
    void Advance() {
      X = X + Step;
      N = AddVectorS(N, DN);
    }
    bool Settled() const {
      return X + Step == X && N.x + DN.x == N.x && N.y + DN.y == N.y && N.z + DN.z == N.z;
    }
    void Jump(uint64_t Count) {
      using TriangleWalk::JumpSingle;
      X = JumpSingle(X, Step, Count);
      N = {JumpSingle(N.x, DN.x, Count), JumpSingle(N.y, DN.y, Count),
           JumpSingle(N.z, DN.z, Count)};
    }
  };

  TPhongLight Light;
  mutable TPresetHue Preset;
  mutable int32_t LastLightness = -1;
  mutable uint32_t LastPixel = 0;
  uint8_t Saturation;

  TEdge Edge(const TCorner& From, const TCorner& To, float InvDY) const {
    using TriangleWalk::StepSingle;
    return {From.X,
            StepSingle(From.X, To.X, InvDY),
            From.Normal,
            {StepSingle(From.Normal.x, To.Normal.x, InvDY),
             StepSingle(From.Normal.y, To.Normal.y, InvDY),
             StepSingle(From.Normal.z, To.Normal.z, InvDY)}};
  }

  void Span(uint32_t* Row, const TEdge& Left, const TEdge& Right, int32_t XS, int32_t XE) const {
    using TriangleWalk::StepSingle;
    // Per-row set-up: the normal's step across the row, and its value at the
    // first pixel, moved on over the columns cut off at the left.
    const float InvW = TriangleWalk::Reciprocal(TriangleWalk::SpanWidth(Left.X, Right.X));
    const TVectorS DN{StepSingle(Left.N.x, Right.N.x, InvW), StepSingle(Left.N.y, Right.N.y, InvW),
                      StepSingle(Left.N.z, Right.N.z, InvW)};
    TVectorS N = Left.N;
    if (Left.X < 0) {
      const double Cut = -static_cast<double>(NearestWide(Left.X));
      N = {Offset(Left.N.x, Cut, DN.x), Offset(Left.N.y, Cut, DN.y), Offset(Left.N.z, Cut, DN.z)};
    }
    // The colour cache lives in locals for the row: the pixel stores could
    // otherwise alias it and force a reload on every pixel.
    int32_t Last = LastLightness;
    uint32_t Pixel = LastPixel;
    // A stretch of the row at a time: first every pixel's lightness, then
    // the pixels. The test for a new lightness mostly goes the way it did
    // at the pixel before, and where it does not, only the stores wait for
    // the processor to recover, not the next pixels' lighting, which a
    // single loop would have to begin again behind it. Faults (a broken
    // normal) are reported in the pixels' order either way.
    constexpr int32_t Stretch = 64;
    uint8_t Lit[Stretch];
    for (int32_t X = XS; X <= XE; X += Stretch) {
      const int32_t Count = std::min(Stretch, XE - X + 1);
      for (int32_t K = 0; K < Count; ++K) {
        Lit[K] = static_cast<uint8_t>(Light.Lightness(N));
        N = AddVectorS(N, DN);
      }
      for (int32_t K = 0; K < Count; ++K) {
        // Convert only when the lightness changes, since neighbouring
        // pixels mostly share it.
        if (Lit[K] != Last) {
          Pixel = Preset.HSLToRGBPresetHue({0, Lit[K], Saturation});
          Last = Lit[K];
        }
        Row[X + K] = Pixel;
      }
    }
    LastLightness = Last;
    LastPixel = Pixel;
  }
};

}  // namespace

void T3DWorld::PhongPoly(int32_t MaxX, int32_t MaxY, const TPhongPoint (&Tri)[3], uint8_t Hue,
                         uint8_t Saturation, uint8_t ADiffuse, uint8_t AAmbient,
                         uint8_t SpecularIntensity, uint8_t SpecularExponent) {
  FillerTrap("Exception in World PhongPoly Method", [&] {
    // The light and view directions are the face centre's, for every pixel.
    TPhongFill Fill{{UnitVectorS(Tri[0].LightVector), UnitVectorS(Tri[0].ViewVector), ADiffuse,
                     AAmbient, SpecularIntensity, SpecularExponent},
                    {},
                    -1,
                    0,
                    Saturation};
    Fill.Preset.SetHSLHue(Hue);
    TriangleWalk::TWalker<TPhongFill>(Fill, DrawRows.data(), MaxX, DrawTop, DrawBottom(MaxY))
        .Walk(Tri[0], Tri[1], Tri[2]);
  });
}

}  // namespace Kestrino
