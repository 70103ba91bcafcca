// The two per-face tests of a shaded render: whether a face turns away from
// the camera, and whether its mirrored light heads for the camera (the faces
// that get per-pixel Phong). Each gives exactly the answer of its rounded
// definition, stated below, for any input, and raises the same faults.
#pragma once

#include <cmath>

#include "geometry/Global.h"

namespace Kestrino {

// DotProduct(N, UnitVector(D)) > 0: the face with normal N, seen along D from
// the camera to its centre, turns away.
//
// Normalising only scales the dot product by 1 / |D| > 0, so its sign is
// that of N . D wherever N . D stands clear of the few rounding errors either
// computation makes (each at most 2^-53 of the products' magnitudes per
// operation; 1e-12 leaves a wide margin). Faces seen nearly edge-on, and
// lengths where normalising would fault, take the rounded test itself, so
// every face is decided, and every fault raised, as before. Inline: the
// renderer asks it of every face of every model in view.
inline bool FacesAway(const TVector& N, const TVector& D) {
  const double LengthSqr = VectorLengthSqr(D);
  if (LengthSqr > 1e-200 && LengthSqr < 1e200) {
    const double Dot = DotProduct(N, D);
    const double Margin = 1e-12 * (std::abs(N.x * D.x) + std::abs(N.y * D.y) + std::abs(N.z * D.z));
    if (Dot > Margin) return true;
    if (Dot < -Margin) return false;
  }
  return DotProduct(N, UnitVector(D)) > 0;
}

// DotProductS(ReflectS(N', L'), V') > 0.85 with N' = VectorToSingle(N),
// L' = UnitVectorS(VectorToSingle(L)), V' = UnitVectorS(VectorToSingle(V)):
// the light, from the face centre along L and mirrored in the face's plane
// with normal N, heads for the camera (which sees the centre along V) within
// about 32 degrees.
//
// With R = l - 2 (N . l) N for unit l and v, R . v is
//   (L . V - 2 (N . L) (N . V)) / (|L| |V|),
// which double arithmetic gives to about 1e-15 while the Single steps stray
// from it by at most some 1e-6 (|N| is close to 1, so every term is below 3
// in size). Only a value within 1e-4 of the threshold, or vectors whose
// lengths the Single test could not normalise, take the rounded test itself
// (HighlightInViewRounded). Inline: the renderer asks it of every smooth
// face in Phong mode.
bool HighlightInViewRounded(const TVector& N, const TVector& L, const TVector& V);

inline bool HighlightInView(const TVector& N, const TVector& L, const TVector& V) {
  const double NN = VectorLengthSqr(N), LL = VectorLengthSqr(L), VV = VectorLengthSqr(V);
  if (NN > 0.99 && NN < 1.01 && LL > 1e-20 && LL < 1e60 && VV > 1e-20 && VV < 1e60) {
    const double Cosine =
        (DotProduct(L, V) - 2 * DotProduct(N, L) * DotProduct(N, V)) / std::sqrt(LL * VV);
    if (Cosine > 0.85 + 1e-4) return true;
    if (Cosine < 0.85 - 1e-4) return false;
  }
  return HighlightInViewRounded(N, L, V);
}

}  // namespace Kestrino
