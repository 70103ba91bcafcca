// The two per-face tests of a shaded render: whether a face turns away from
// the camera, and whether its mirrored light heads for the camera (the faces
// that get per-pixel Phong). Each gives exactly the answer of its rounded
// definition, stated below, for any input, and raises the same faults.
#pragma once

#include "geometry/Global.h"

namespace Kestrino {

// DotProduct(N, UnitVector(D)) > 0: the face with normal N, seen along D from
// the camera to its centre, turns away.
bool FacesAway(const TVector& N, const TVector& D);

// DotProductS(ReflectS(N', L'), V') > 0.85 with N' = VectorToSingle(N),
// L' = UnitVectorS(VectorToSingle(L)), V' = UnitVectorS(VectorToSingle(V)):
// the light, from the face centre along L and mirrored in the face's plane
// with normal N, heads for the camera (which sees the centre along V) within
// about 32 degrees.
bool HighlightInView(const TVector& N, const TVector& L, const TVector& V);

}  // namespace Kestrino
