// The highlight test of a shaded render, decided mostly without normalising
// anything; the facing test is inline in the header.
#include "render/FaceVisibility.h"

#include <cmath>

#include "render/PhongLight.h"

namespace Kestrino {

// Whether the light L (from the face centre to the light), mirrored in the
// face's plane with normal N, heads for the camera within about 32 degrees
// of the view direction V (from the camera to the face centre). The rounded
// test works in Singles:
//   R = ReflectS(N, L / |L|),  R . (V / |V|) > 0.85.
// With R = l - 2 (N . l) N for unit l and v, R . v is
//   (L . V - 2 (N . L) (N . V)) / (|L| |V|),
// which double arithmetic gives to about 1e-15 while the Single steps stray
// from it by at most some 1e-6 (|N| is close to 1, so every term is below 3
// in size). Only a value within 1e-4 of the threshold, or vectors whose
// lengths the Single test could not normalise, take the rounded test itself.
bool HighlightInView(const TVector& N, const TVector& L, const TVector& V) {
  const double NN = VectorLengthSqr(N), LL = VectorLengthSqr(L), VV = VectorLengthSqr(V);
  if (NN > 0.99 && NN < 1.01 && LL > 1e-20 && LL < 1e60 && VV > 1e-20 && VV < 1e60) {
    const double Cosine =
        (DotProduct(L, V) - 2 * DotProduct(N, L) * DotProduct(N, V)) / std::sqrt(LL * VV);
    if (Cosine > 0.85 + 1e-4) return true;
    if (Cosine < 0.85 - 1e-4) return false;
  }
  const TVectorS NS = VectorToSingle(N);
  const TVectorS LS = UnitVectorS(VectorToSingle(L));
  const TVectorS VS = UnitVectorS(VectorToSingle(V));
  return DotProductS(ReflectS(NS, LS), VS) > 0.85;
}

}  // namespace Kestrino
