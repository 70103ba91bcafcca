/*
 * Carries the slow or out-of-line side of the vector arithmetic: normalising with fault checks,
 * turning about a coordinate axis, and building a matrix for an arbitrary one. The inline unit
 * vectors come here only for lengths they cannot handle, while UnitVectorP always takes the
 * checked path.
 */
#include "geometry/Global.h"

#include <cmath>

#include "base/Fault.h"
#include "base/Trig.h"

namespace Kestrino {

// Result starts as zero and is assigned last, so a fault in either check leaves the zero vector.
TVector UnitVectorTrapped(const TVector& V) {
  TVector Result;
  Trap("Exception in UnitVector Method", [&] {
    const double R = CheckedDivide(1.0, Checked(VectorLength(V)));
    Result = ScaleVector(V, R);
  });
  return Result;
}

TVectorS UnitVectorSTrapped(const TVectorS& V) {
  TVectorS Result;
  Trap("Exception in UnitVectorS Method", [&] {
    const float Length = VectorLengthS(V);
    const float R = static_cast<float>(CheckedDivide(1.0, Checked(Length)));
    // Checked again after rounding: a length of 1e-40 gives 1e40, finite in double but infinite as
    // a float.
    Result = ScaleVectorS(V, static_cast<float>(Checked(R)));
  });
  return Result;
}

void UnitVectorP(TVector& V) {
  Trap("Exception in UnitVectorP Method", [&] {
    // R is complete before V is touched, so a fault cannot leave V half scaled.
    const double R = CheckedDivide(1.0, Checked(VectorLength(V)));
    ScaleVectorP(V, R);
  });
}

void RotateVector(TVector& V, uint8_t Axis, double SinA, double CosA) {
  // Both new components need both old ones, hence the copies. About z with sine 1 and cosine 0,
  // (1, 0, 0) becomes (0, 1, 0).
  const double X = V.x, Y = V.y, Z = V.z;
  switch (Axis) {
    case 0:
      V.y = CosA * Y - SinA * Z;
      V.z = SinA * Y + CosA * Z;
      break;
    case 1:
      V.x = CosA * X + SinA * Z;
      V.z = CosA * Z - SinA * X;
      break;
    default:
      V.x = CosA * X - SinA * Y;
      V.y = SinA * X + CosA * Y;
      break;
  }
}

void RotatePoint(TVector& P, const TVector& Pivot, uint8_t Axis, double SinA, double CosA) {
  TVector D = SubVector(P, Pivot);
  RotateVector(D, Axis, SinA, CosA);
  // The component along the axis keeps P's own value, not D + Pivot.
  switch (Axis) {
    // Adding Pivot back can lose bits: 0.1 less 1e17, plus 1e17, is 0.
    case 0:
      P.y = D.y + Pivot.y;
      P.z = D.z + Pivot.z;
      break;
    case 1:
      P.x = D.x + Pivot.x;
      P.z = D.z + Pivot.z;
      break;
    default:
      P.x = D.x + Pivot.x;
      P.y = D.y + Pivot.y;
      break;
  }
}

TMatrix RotationMatrix(const TVector& Axis, double Angle) {
  const double x = Axis.x, y = Axis.y, z = Axis.z;
  // The t terms assume a unit axis: with (0, 0, 2) and c = 0 the last diagonal entry is 4, which
  // stretches z.
  const double c = Cosine(Angle), s = Sine(Angle), t = 1 - c;
  return {{{x * x * t + c, x * y * t - z * s, x * z * t + y * s},
           {x * y * t + z * s, y * y * t + c, y * z * t - x * s},
           {x * z * t - y * s, y * z * t + x * s, z * z * t + c}}};
}

TFace CopyFace(const TFace& F) { return F; }

// FaceNormal calls this before it writes the normal, so an overflowed cross product leaves the old
// one in place.
void CheckFinite(const TVector& V) {
  Checked(V.x);
  Checked(V.y);
  Checked(V.z);
}

}  // namespace Kestrino
