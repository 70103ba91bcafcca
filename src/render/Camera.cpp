/*
 * Builds the view frustum in two stages and tests spheres against it. SetupFrustum must run again
 * when the centre or focal distance changes, and UpdateWorldPlanes after it and after any change
 * of position, axes or distances, because ClassifySphere reads only WorldPlanes.
 */
#include "render/Camera.h"

namespace Kestrino {

void TCamera::SetupFrustum() {
  const double CX = CenterX, CY = CenterY, F = Focal;
  // The screen's corner rays; each side plane holds two neighbouring rays.
  const TVector K0{CX, CY, F}, K1{-CX, CY, F}, K2{-CX, -CY, F}, K3{CX, -CY, F};
  ViewPlanes[1].Normal = {0, 0, -1};
  // The operand order makes the normals point outwards: K3 x K0 is (-2*CY*F, 0, 2*CX*CY), so
  // swapping the two would turn the plane inside out.
  ViewPlanes[2].Normal = UnitVector(CrossProduct(K3, K0));
  ViewPlanes[3].Normal = UnitVector(CrossProduct(K0, K1));
  ViewPlanes[4].Normal = UnitVector(CrossProduct(K1, K2));
  ViewPlanes[5].Normal = UnitVector(CrossProduct(K2, K3));
}

TVector TCamera::ViewToWorld(const TVector& N) const {
  // Forward is subtracted because z points backwards here: the far normal (0, 0, -1) becomes
  // +Forward.
  return {N.x * Right.x + N.y * Down.x - N.z * Forward.x,
          N.x * Right.y + N.y * Down.y - N.z * Forward.y,
          N.x * Right.z + N.y * Down.z - N.z * Forward.z};
}

void TCamera::UpdateWorldPlanes() {
  for (int I = 1; I <= 5; ++I) WorldPlanes[I].Normal = ViewToWorld(ViewPlanes[I].Normal);
  WorldPlanes[0].Normal = NegVector(WorldPlanes[1].Normal);
  // With Position at the origin, Forward (0, 0, 1) and NearDistance 10, Offset is -10, so inside
  // means z >= 10.
  WorldPlanes[0].Offset =
      DotProduct(WorldPlanes[0].Normal, AddVector(Position, ScaleVector(Forward, NearDistance)));
  WorldPlanes[1].Offset =
      DotProduct(WorldPlanes[1].Normal, AddVector(Position, ScaleVector(Forward, FarDistance)));
  // The side planes all meet at the eye, so Position lies on each.
  for (int I = 2; I <= 5; ++I) WorldPlanes[I].Offset = DotProduct(WorldPlanes[I].Normal, Position);
}

TSphereClass TCamera::ClassifySphere(const TBoundingSphere& Sphere) const {
  TSphereClass Result = csInside;
  for (const TFrustumPlane& Plane : WorldPlanes) {
    // How far the centre lies inside the plane; negative outside.
    const double D = Plane.Offset - DotProduct(Plane.Normal, Sphere.Center);
    if (D < -Sphere.Radius) return csOutside;
    // No early return: a later plane may still have the sphere wholly outside.
    if (D <= Sphere.Radius) Result = csCrossing;
  }
  return Result;
}

}  // namespace Kestrino
