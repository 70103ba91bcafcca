#include "physics/Physics3D.h"

#include <cmath>

#include "base/Fault.h"

namespace Kestrino {

namespace {

// Below this squared speed a body is left where it is for the step.
constexpr double RestSpeedSqr = 1e-7;
// At or below this spin (radians per step) the rotation axis does not matter.
constexpr double RestSpin = 1e-7;
// Segments whose motion along the normal is below this count as parallel.
constexpr double ParallelLimit = 0.0001;

template <class TElement>
void Resize(std::vector<TElement>& Array, int32_t& Count, int32_t N) {
  // A negative count is the caller's fault. Resizing before counting means a
  // failed resize leaves both as they were.
  if (N < 0) RaiseFault();
  Array.resize(static_cast<size_t>(N));
  Count = N;
}

}  // namespace

bool IntersectSegmentPlane(const TPlane& Plane, const TVector& A, const TVector& B, TVector& C) {
  const TVector D = SubVector(B, A);
  const double Den = DotProduct(Plane.Normal, D);
  if (std::abs(Den) < ParallelLimit) return false;
  const double T = DotProduct(Plane.Normal, SubVector(Plane.Point, A)) / Den;
  if (T < 0 || T > 1) return false;
  C = AddVector(A, ScaleVector(D, T));
  return true;
}

void TPhysics::SetPlaneCount(int32_t N) { Resize(Planes, PlaneCount, N); }

void TPhysics::SetBodyCount(int32_t N) { Resize(Bodies, BodyCount, N); }

// How far inside a plane a ball that rounding left beyond it is put back: far
// above the rounding of room coordinates (about 1e-13), far below a pixel.
constexpr double InsideMargin = 1e-9;

namespace {

// The bounce of Body off Plane (Out: the plane's outward normal), whose
// nearest point (the centre plus R) crossed the plane at C on its way to B.
void Bounce(TBody& Body, const TPlane& Plane, const TVector& Out, const TVector& R,
            const TVector& B, const TVector& C, double RestitutionFactor) {
  // No friction: only the normal part of the velocity changes.
  const TVector Vn = ScaleVector(Out, DotProduct(Body.Velocity, Out));
  const TVector Vt = SubVector(Body.Velocity, Vn);
  Body.Velocity = AddVector(Vt, ScaleVector(Vn, -RestitutionFactor));

  // Roll without slipping along the plane: |Vt| / Radius radians a step
  // about the axis across the motion. The new velocity's normal part adds
  // nothing to the cross product, but rounding can still leave it zero
  // when that part swamps a tiny tangential one; any axis will do then.
  const double W = VectorLength(Vt) / Body.Radius;
  TVector Axis{1, 0, 0};
  if (W > RestSpin) {
    const TVector Across = CrossProduct(Body.Velocity, Out);
    if (VectorLengthSqr(Across) != 0) Axis = UnitVector(Across);
  }
  Body.Rotation = RotationMatrix(Axis, W);

  // Fold the overshoot back into the room, shortened along the normal by
  // the restitution as the velocity was.
  const TVector E = SubVector(B, C);
  const TVector En = ScaleVector(Out, DotProduct(E, Out));
  const TVector Et = SubVector(E, En);
  const TVector Folded = AddVector(Et, ScaleVector(En, -RestitutionFactor));
  Body.Position = SubVector(AddVector(C, Folded), R);

  // Exact in real numbers, the fold can leave the near point a few 1e-14
  // beyond the plane once rounded: the room's planes lean by about 1e-14,
  // their normals coming from quarter turns by the Double nearest pi/2.
  // The next step's segment would then start outside, never cross, and
  // the ball would leave the room for good. Put it back just inside.
  const TVector Near = AddVector(Body.Position, R);
  const double Depth = DotProduct(Plane.Normal, SubVector(Near, Plane.Point));
  if (Depth < 0) {
    Body.Position = AddVector(Body.Position, ScaleVector(Plane.Normal, InsideMargin - Depth));
  }
}

}  // namespace

void TPhysics::Step() {
  for (int32_t I = 0; I < BodyCount; ++I) {
    TBody& Body = Bodies[I];
    Body.Velocity.y = Body.Velocity.y + Gravity;
    if (VectorLengthSqr(Body.Velocity) < RestSpeedSqr) continue;
    // Every plane tests the segment from where the body began the step, even
    // after an earlier plane has moved it.
    const TVector Old = Body.Position;
    Body.Position = AddVector(Body.Position, Body.Velocity);
    for (int32_t J = 0; J < PlaneCount; ++J) {
      const TPlane& Plane = Planes[J];
      const TVector Out = NegVector(Plane.Normal);
      // An earlier plane can have taken the whole velocity (restitution 0,
      // motion along its normal). A body that does not move heads towards no
      // wall, and normalising nothing would report a fault mid-animation.
      if (VectorLengthSqr(Body.Velocity) == 0) continue;
      const TVector U = UnitVector(Body.Velocity);
      // Moving away from the wall, the ball may pass it: that is how a ball
      // outside the room comes back in.
      if (DotProduct(U, Out) < 0) continue;
      // The segment is swept by the point of the ball nearest the wall.
      const TVector R = ScaleVector(Out, Body.Radius);
      const TVector A = AddVector(Old, R);
      const TVector B = AddVector(Body.Position, R);
      TVector C;
      if (!IntersectSegmentPlane(Plane, A, B, C)) continue;

      Bounce(Body, Plane, Out, R, B, C, RestitutionFactor);
    }
  }
}

}  // namespace Kestrino
