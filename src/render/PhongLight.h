// The light model of Phong shading, evaluated per pixel in Singles:
//
//   lightness = Ambient + Diffuse * max(0, U.L) + SpecularIntensity * (Rf.V)^SpecularExponent
//
// where U is the renormalised surface normal, L the unit direction to the
// light, V the unit direction from the camera, Rf the mirror image of L in
// the surface (the reflected light ray), the specular term counts only where
// Rf.V > 0, and the sum is capped at 255. Every stored value is a Single,
// computed in double and rounded once.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/Fault.h"
#include "base/Numeric.h"
#include "geometry/Global.h"

namespace Kestrino {

// L mirrored in the plane whose unit normal is N: N * (2 (-L . N)) + L, each
// step rounded to Single.
inline TVectorS ReflectS(const TVectorS& N, const TVectorS& L) {
  const float S = DotProductS(NegVectorS(L), N) * 2.0f;
  return AddVectorS(ScaleVectorS(N, S), L);
}

// X raised to the power E by repeated squaring, in double. Exact products and
// no library call make it fast and give the same bits on every platform,
// where a library pow may differ in its last bit between C libraries. It can
// differ from a correctly rounded power by a few units in the last place of
// the double, far below the Single the result is added to.
inline double PowerInt(double X, uint8_t E) {
  double Result = 1.0;
  for (; E != 0; E >>= 1) {
    if (E & 1) Result *= X;
    X *= X;
  }
  return Result;
}

struct TPhongLight {
  TVectorS L;  // unit, towards the light
  TVectorS V;  // unit, from the camera
  uint8_t Diffuse, Ambient, SpecularIntensity, SpecularExponent;

  // The lightness 0..255 at a pixel whose interpolated normal is N. A normal
  // that cannot be normalised (of length 0, or so short or so long that its
  // length or the length's reciprocal leaves the Single range) fails as
  // UnitVectorS fails: the fault is reported and the pixel gets Ambient
  // alone, having no direction; the caller carries on with the next pixel.
  int32_t Lightness(const TVectorS& N) const {
    const float Length = VectorLengthS(N);
    if (Length == 0) [[unlikely]]
      return NoDirection();
    // The float quotient is the double quotient rounded once.
    const float R = 1.0f / Length;
    if (!std::isfinite(Length) || !std::isfinite(R)) [[unlikely]]
      return NoDirection();
    const TVectorS U = ScaleVectorS(N, R);

    const float Dot = DotProductS(U, L);
    float Light = Dot < 0 ? float(Ambient) : static_cast<float>(double(Diffuse) * Dot + Ambient);
    const float Sp = DotProductS(ReflectS(U, L), V);
    if (Sp > 0) {
      Light = static_cast<float>(Light + SpecularIntensity * PowerInt(Sp, SpecularExponent));
    }
    if (Light > 255) Light = 255;
    return Nearest(Light);
  }

  // Out of the pixel loop's way: reached only for a broken normal.
  [[gnu::noinline, gnu::cold]] int32_t NoDirection() const {
    ReportFault("Exception in UnitVectorS Method");
    return Ambient;
  }
};

}  // namespace Kestrino
